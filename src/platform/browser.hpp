#pragma once
// The desktop's web browser.
#include <string>

namespace ql::platform {

class Browser {
 public:
  virtual ~Browser() = default;
  // Hands an address that passed the program's link checks to the desktop's URL handler
  // without a shell and without waiting; false when no handler could be started.
  virtual bool open(const std::string& checked_url) = 0;
};

}  // namespace ql::platform
