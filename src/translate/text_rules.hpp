#pragma once
// Text rules the engines share: case mappings and the form encoding of query strings and form
// bodies. All input is UTF-8, read by core/utf8's rules (an invalid byte becomes U+FFFD).
#include <cstddef>
#include <string>
#include <string_view>

namespace ql {

// The Unicode lower-case mapping of the whole string (final sigma included). It does not
// depend on the process locale: a Turkish locale must not turn "I" into a dotless i here.
std::string unicode_lower(std::string_view text);
// The Unicode upper-case mapping (ß becomes SS), likewise independent of the locale.
std::string unicode_upper(std::string_view text);

// application/x-www-form-urlencoded: ASCII letters, digits and * - . _ stay, a blank becomes
// "+", every other byte of the UTF-8 text becomes %XX.
std::string form_encode(std::string_view text);

}  // namespace ql
