#pragma once
// Which copied or selected texts are worth translating.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ql {

// Longer texts (trimmed, in Unicode scalar values) are never sent for translation.
inline constexpr std::size_t kMaxClipScalars = 5000;

// The text without white space at its ends, when something is left and it is not too long.
std::optional<std::string> translatable_text(std::string_view text);

// Whether a text the clipboard watcher saw may be sent: translatable, and, when it is one
// token, no lone link or drive path (copying those is navigation, not a request).
bool passes_watch_filters(std::string_view text);

}  // namespace ql
