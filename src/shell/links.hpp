#pragma once
// The checks every web link passes before it leaves the program for the desktop's browser.
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

// Trims Unicode white space at both ends; the rest must begin with "https://" or "http://"
// (lower case) and hold no control character (below U+0020, U+007F to U+009F).
// Gives the trimmed address or the user's refusal text.
Result<std::string> check_link(std::string_view url);

// Hands a checked address to the desktop's URL handler (xdg-open, else GIO's default
// handler) without a shell and without waiting; false when neither could be started.
bool open_in_browser(const std::string& checked_url);

// Command: resolves with null once the hand-over has started; rejects with the check's text.
Result<json> open_url(const std::string& url);

}  // namespace ql
