#pragma once
// The checks every web link passes before it leaves the program for the desktop's browser.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ql {

// Trims Unicode white space at both ends; the rest must begin with "https://" or "http://"
// (lower case) and hold no control character (below U+0020, U+007F to U+009F).
// Gives the trimmed address or the user's refusal text.
Result<std::string> check_link(std::string_view url);

}  // namespace ql
