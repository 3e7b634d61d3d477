#include "platform/x11/x11_desktop.hpp"

#include <X11/Xlib.h>

namespace ql::platform::x11 {

void init_threads() {
  XInitThreads();
}

}  // namespace ql::platform::x11
