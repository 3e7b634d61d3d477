#include "platform/x11/grab_focus_filter.hpp"

#include <X11/extensions/XInput2.h>

namespace ql::platform {
namespace {

// The core and the XInput 2 focus modes share these values.
static_assert(NotifyNormal == XINotifyNormal && NotifyGrab == XINotifyGrab &&
              NotifyUngrab == XINotifyUngrab && NotifyWhileGrabbed == XINotifyWhileGrabbed);

GdkFilterReturn mask_grab(int* mode) {
  switch (*mode) {
    case NotifyGrab:
    case NotifyUngrab:
    case XINotifyPassiveGrab:
    case XINotifyPassiveUngrab:
      // The keyboard went to a grab or came back from it; the focus itself did not move.
      return GDK_FILTER_REMOVE;
    case NotifyWhileGrabbed:
      // The focus did move, only during a grab.
      *mode = NotifyNormal;
      return GDK_FILTER_CONTINUE;
    default:
      return GDK_FILTER_CONTINUE;
  }
}

}  // namespace

GrabFocusFilter::GrabFocusFilter(Display* display) {
  int event_base = 0, error_base = 0;
  if (!XQueryExtension(display, "XInputExtension", &xinput_opcode_, &event_base, &error_base))
    xinput_opcode_ = -1;
  // Without a window: such filters see every event before GDK makes its own of it.
  gdk_window_add_filter(nullptr, &GrabFocusFilter::on_event, this);
}

GrabFocusFilter::~GrabFocusFilter() {
  gdk_window_remove_filter(nullptr, &GrabFocusFilter::on_event, this);
}

GdkFilterReturn GrabFocusFilter::on_event(GdkXEvent* event, GdkEvent*, gpointer self) {
  return static_cast<const GrabFocusFilter*>(self)->filter(static_cast<XEvent*>(event));
}

GdkFilterReturn GrabFocusFilter::filter(XEvent* event) const {
  if (event->type == FocusIn || event->type == FocusOut) return mask_grab(&event->xfocus.mode);
  // GDK reads focus changes through XInput 2; it has fetched the event's data already.
  if (event->type == GenericEvent && event->xcookie.extension == xinput_opcode_ &&
      (event->xcookie.evtype == XI_FocusIn || event->xcookie.evtype == XI_FocusOut) &&
      event->xcookie.data)
    return mask_grab(&static_cast<XIFocusInEvent*>(event->xcookie.data)->mode);
  return GDK_FILTER_CONTINUE;
}

}  // namespace ql::platform
