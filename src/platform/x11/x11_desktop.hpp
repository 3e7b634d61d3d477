#pragma once
// The desktop on X11, as the program's entry wires it.

namespace ql::platform::x11 {

// Makes Xlib safe for the several connections and threads that use it. Call first in main.
void init_threads();

}  // namespace ql::platform::x11
