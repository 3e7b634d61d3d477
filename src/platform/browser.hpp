#pragma once
#include <string>

namespace ql::platform {

// Hands the address to the desktop's URL handler; no shell, no command line built from it.
bool open_in_browser(const std::string& url);

}  // namespace ql::platform
