/*
 * Hands the desktop's factory calls for tray, hot keys and selection reader to the X11
 * implementations, moving callbacks along, and prepares Xlib for threads.
 */
#include "platform/x11/x11_desktop.hpp"

#include <X11/Xlib.h>

#include "platform/x11/x11_hotkeys.hpp"
#include "platform/x11/x11_tray.hpp"
#include "platform/x11/xcb_selection_reader.hpp"

namespace ql::platform::x11 {

void init_threads() {
  // Xlib requires this before its other calls.
  XInitThreads();
}

Result<std::unique_ptr<Tray>> X11Desktop::create_tray(const TrayOptions& options,
                                                      Tray::ClickHandler on_click) {
  // Unqualified, the name would find this member and recurse.
  return platform::create_tray(options, std::move(on_click));
}

std::unique_ptr<GlobalHotkeys> X11Desktop::create_hotkeys(GlobalHotkeys::Handler handler) {
  return create_global_hotkeys(std::move(handler));
}

Result<std::unique_ptr<SelectionReader>> X11Desktop::open_selection_reader() {
  return open_xcb_selection_reader();
}

}  // namespace ql::platform::x11
