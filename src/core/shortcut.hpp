#pragma once
// Hot-key strings such as "alt+q": modifiers and one key, case-insensitive, joined by "+".
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ql {

struct Shortcut {
  bool alt = false, ctrl = false, shift = false, super = false;
  std::string key;  // lower-case key name: "q", "f1", "space", ...
  bool operator==(const Shortcut&) const = default;
};

// Fails with a text naming what is wrong ("unknown modifier", "no key", ...).
Result<Shortcut> parse_shortcut(std::string_view text);

// "alt+q"
std::string shortcut_text(const Shortcut& shortcut);

}  // namespace ql
