#pragma once
// Text helpers for tokens that are ASCII by definition (charset names, key names, tag and
// attribute names): they never depend on the process's locale, which gtk_init sets.
#include <string>
#include <string_view>

namespace ql {

inline std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Without the spaces and tabs at either end.
inline std::string_view trim_blanks(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

}  // namespace ql
