/*
 * Turns hot-key text into a Shortcut and back. The text is split at each "+"; the last part has to
 * be a key and the parts before it modifiers. Parsing lowers the case and drops blanks around the
 * parts, and writing uses one fixed order of modifiers, so "Alt + CTRL+Q" comes back as
 * "ctrl+alt+q".
 */
#include "core/shortcut.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/ascii_text.hpp"
#include "core/concat.hpp"

namespace ql {
namespace {

constexpr std::array<std::string_view, 15> kNamedKeys = {
    "space", "tab",    "enter",    "escape", "backspace", "delete", "insert", "home",
    "end",   "pageup", "pagedown", "up",     "down",      "left",   "right"};

// Empty parts are kept so that the parser can report them: "ctrl++" gives "ctrl", "" and "". The
// parts point into `text` and own nothing.
std::vector<std::string_view> split_on_plus(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t plus = text.find('+');
    parts.push_back(trim_blanks(text.substr(0, plus)));
    if (plus == std::string_view::npos) return parts;
    text.remove_prefix(plus + 1);
  }
}

// The flag a modifier name sets, or nullptr for a name that is no modifier.
bool* modifier_flag(Shortcut& shortcut, const std::string& name) {
  if (name == "alt") return &shortcut.alt;
  if (name == "ctrl" || name == "control") return &shortcut.ctrl;
  if (name == "shift") return &shortcut.shift;
  if (name == "super") return &shortcut.super;
  return nullptr;
}

bool is_function_key(const std::string& name) {
  if (name.size() < 2 || name.size() > 3 || name[0] != 'f') return false;
  if (!std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // At most two digits get this far, so stoi can neither throw nor overflow.
  const int number = std::stoi(name.substr(1));
  // The test for a leading zero keeps one spelling per key: "f1" passes, "f01" does not.
  return name[1] != '0' && number >= 1 && number <= 24;
}

bool is_known_key(const std::string& name) {
  if (name.size() == 1)
    return (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9');
  return is_function_key(name) ||
         std::find(kNamedKeys.begin(), kNamedKeys.end(), name) != kNamedKeys.end();
}

}  // namespace

Result<Shortcut> parse_shortcut(std::string_view text) {
  const std::string quoted = concat("`", text, "`");
  if (trim_blanks(text).empty()) return fail("empty shortcut");

  const std::vector<std::string_view> parts = split_on_plus(text);
  Shortcut shortcut;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].empty()) return fail("empty modifier in shortcut " + quoted);
    const std::string name = lower_ascii(parts[i]);
    bool* flag = modifier_flag(shortcut, name);
    if (!flag) return fail("unknown modifier `" + name + "` in shortcut " + quoted);
    if (*flag) return fail("repeated modifier `" + name + "` in shortcut " + quoted);
    *flag = true;
  }

  const std::string key = lower_ascii(parts.back());
  // A modifier in last place, as in "ctrl+shift", is reported as a missing key, not an unknown
  // one. The probe keeps this look-up away from the result.
  Shortcut probe;
  if (key.empty() || modifier_flag(probe, key)) return fail("no key in shortcut " + quoted);
  if (!is_known_key(key)) return fail("unknown key `" + key + "` in shortcut " + quoted);
  shortcut.key = key;
  return shortcut;
}

std::string shortcut_text(const Shortcut& shortcut) {
  std::string text;
  if (shortcut.ctrl) text += "ctrl+";
  if (shortcut.alt) text += "alt+";
  if (shortcut.shift) text += "shift+";
  if (shortcut.super) text += "super+";
  return text + shortcut.key;
}

}  // namespace ql
