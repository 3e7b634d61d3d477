#pragma once
// Text rules the engines share: Unicode white space, character counts, case mappings and the
// form encoding of query strings and form bodies. All input is UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace ql {

// Unicode White_Space (blanks, tabs, line breaks, U+0085, U+00A0, U+3000 and the rest).
bool is_unicode_white_space(char32_t c);

std::string trim_white_space(std::string_view text);
std::string trim_white_space_end(std::string_view text);

// The first `count` characters (Unicode scalar values), or the whole text when shorter.
std::string first_chars(std::string_view text, std::size_t count);

// The Unicode lower-case mapping of the whole string (final sigma included). It does not
// depend on the process locale: a Turkish locale must not turn "I" into a dotless i here.
std::string unicode_lower(std::string_view text);
// The Unicode upper-case mapping (ß becomes SS), likewise independent of the locale.
std::string unicode_upper(std::string_view text);

// application/x-www-form-urlencoded: ASCII letters, digits and * - . _ stay, a blank becomes
// "+", every other byte of the UTF-8 text becomes %XX.
std::string form_encode(std::string_view text);

}  // namespace ql
