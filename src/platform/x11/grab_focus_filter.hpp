#pragma once
// A hot-key grab takes the keyboard for as long as the key is down, and X reports that to the
// focused window as losing the focus and, at the release, gaining it back; by the time GTK
// sees the loss, the key press that caused it has often not arrived yet. GTK would pass both
// on as real focus changes: a window that hides when it loses the focus would hide on every
// hot key, and the main window would "gain" the focus just after Alt+Q showed the quick
// window. So while it lives, this filter keeps the reports of keyboard grabs (ours and other
// programs') from GTK and turns the focus moves that happen during a grab into ordinary ones:
// GTK then follows the window that really has the focus, as if grabs did not exist.
#include <X11/Xlib.h>
#include <gdk/gdk.h>

namespace ql::platform {

class GrabFocusFilter {
 public:
  explicit GrabFocusFilter(Display* display);
  ~GrabFocusFilter();
  GrabFocusFilter(const GrabFocusFilter&) = delete;
  GrabFocusFilter& operator=(const GrabFocusFilter&) = delete;

 private:
  GdkFilterReturn filter(XEvent* event) const;
  static GdkFilterReturn on_event(GdkXEvent* event, GdkEvent*, gpointer self);

  int xinput_opcode_ = -1;
};

}  // namespace ql::platform
