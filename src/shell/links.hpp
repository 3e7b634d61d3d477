#pragma once
// The checks every web link passes before it leaves the program for the desktop's browser.
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

// Trims Unicode white space at both ends; the rest must begin with "https://" or "http://"
// (lower case) and hold no control character (below U+0020, U+007F to U+009F).
// Gives the trimmed address or the user's refusal text.
Result<std::string> check_link(std::string_view url);

// A link a page opened as a new browsing context: a web link that passes the checks goes to
// the desktop's browser, anything else is dropped.
void open_link(App& app, const std::string& url);

// Command: resolves with null once the hand-over has started; rejects with the check's text.
Result<json> open_url(App& app, const std::string& url);

}  // namespace ql
