#pragma once
// Joins pieces of text into one string, sized once. Builds text front to back: GCC 12 at -O3
// reports a false overlap (-Wrestrict) inside `"literal" + std::string(...)`, which inserts
// the literal at the front of the temporary.
#include <string>
#include <string_view>

namespace ql {

template <typename... Parts>
std::string concat(const Parts&... parts) {
  std::string text;
  text.reserve((std::string_view(parts).size() + ... + 0));
  (text.append(std::string_view(parts)), ...);
  return text;
}

}  // namespace ql
