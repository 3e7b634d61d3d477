/*
 * Trims a text and checks its length, then, for the watcher, turns down single tokens that are
 * links or drive paths. Both entry points share the trimming and the limit, so a text the watcher
 * passes is also translatable.
 */
#include "clipboard/clip_text.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/utf8.hpp"

namespace ql {
namespace {

bool is_single_token(std::string_view text) {
  const std::vector<char32_t> scalars = decode_utf8(text);
  return std::none_of(scalars.begin(), scalars.end(), is_white_space);
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_lone_link(std::string_view token) {
  static constexpr std::array<std::string_view, 4> kSchemes = {"http://", "https://", "ftp://",
                                                               "mailto:"};
  std::string head(token.substr(0, 8));
  for (char& c : head)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return std::any_of(kSchemes.begin(), kSchemes.end(),
                     [&](std::string_view scheme) { return head.rfind(scheme, 0) == 0; });
}

bool is_drive_path(std::string_view token) {
  // The size check comes first, as it guards the three indexes.
  return token.size() >= 3 && is_ascii_letter(token[0]) && token[1] == ':' &&
         (token[2] == '/' || token[2] == '\\');
}

}  // namespace

std::optional<std::string> translatable_text(std::string_view text) {
  std::string trimmed = trim_white_space(text);
  if (trimmed.empty() || count_scalars(trimmed) > kMaxClipScalars) return std::nullopt;
  return trimmed;
}

bool passes_watch_filters(std::string_view text) {
  const auto trimmed = translatable_text(text);
  if (!trimmed) return false;
  if (!is_single_token(*trimmed)) return true;
  return !is_lone_link(*trimmed) && !is_drive_path(*trimmed);
}

}  // namespace ql
