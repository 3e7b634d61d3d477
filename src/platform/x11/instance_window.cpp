#include "platform/x11/instance_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/debug_log.hpp"
#include "platform/x11/own_process.hpp"

namespace ql::platform {
namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

std::optional<std::string> utf8_property(Display* d, Window w, Atom property, Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual_type, &format, &count,
                         &remaining, &raw) != Success)
    return std::nullopt;
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (!data || actual_type != type || format != 8) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data.get()), count);
}

bool has_title(Display* d, Window w, const std::string& title) {
  Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  if (auto name = utf8_property(d, w, net_wm_name, utf8)) return *name == title;
  if (auto name = utf8_property(d, w, XA_WM_NAME, utf8)) return *name == title;
  return false;
}

// Depth-first through the tree; window-manager frames put clients a level or two down.
// Every match is kept, in tree order: a stranger's window may come before ours.
void find_titled(Display* d, Window parent, const std::string& title, int depth,
                 std::vector<Window>& found) {
  Window root_return = 0, parent_return = 0;
  Window* raw_children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, parent, &root_return, &parent_return, &raw_children, &count)) return;
  std::unique_ptr<Window, XFreeDeleter> children(raw_children);
  for (unsigned int i = 0; i < count; ++i) {
    if (has_title(d, raw_children[i], title)) found.push_back(raw_children[i]);
  }
  if (depth <= 0) return;
  for (unsigned int i = 0; i < count; ++i) find_titled(d, raw_children[i], title, depth - 1, found);
}

std::optional<long> cardinal_property(Display* d, Window w, const char* name) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_CARDINAL, &actual_type,
                         &format, &count, &remaining, &raw) != Success)
    return std::nullopt;
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (!data || actual_type != XA_CARDINAL || format != 32 || count != 1) return std::nullopt;
  // Xlib hands 32-bit items back as longs.
  return *reinterpret_cast<const long*>(data.get());
}

// A process id only means something on the machine that runs the client; GDK names it in
// WM_CLIENT_MACHINE beside the id.
bool runs_on_this_machine(Display* d, Window w) {
  char host[256] = {0};
  if (::gethostname(host, sizeof host - 1) != 0) return false;
  auto machine = utf8_property(d, w, XA_WM_CLIENT_MACHINE, XA_STRING);
  return !machine || *machine == host;
}

// The window says which process it is (the instance marks its main window; _NET_WM_PID, which
// GDK may leave out, is not relied on), and /proc confirms that process is this user's
// running copy of this program.
bool proves_own_instance(Display* d, Window w) {
  auto pid = cardinal_property(d, w, kInstancePidAtom);
  return pid && runs_on_this_machine(d, w) && is_own_program_process(static_cast<pid_t>(*pid));
}

std::optional<Window> find_own_instance(Display* d, const std::string& title) {
  std::vector<Window> titled;
  find_titled(d, DefaultRootWindow(d), title, 2, titled);
  for (Window w : titled) {
    if (proves_own_instance(d, w)) return w;
  }
  if (!titled.empty()) {
    debug_log(
        "single instance: a window titled like the main window belongs to no running "
        "Quorlin of this user; starting normally");
  }
  return std::nullopt;
}

int ignore_x_errors(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

bool bring_window_to_front_by_title(const std::string& title) {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) return false;
  Display* d = display.get();
  // Windows may vanish while we walk the tree; such errors mean "not this one".
  auto* previous_handler = XSetErrorHandler(ignore_x_errors);
  Window root = DefaultRootWindow(d);
  auto target = find_own_instance(d, title);
  if (target) {
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = *target;
    activate.xclient.message_type = XInternAtom(d, kActivateAtom, False);
    activate.xclient.format = 32;
    XSendEvent(d, *target, False, NoEventMask, &activate);

    XEvent net_active{};
    net_active.xclient.type = ClientMessage;
    net_active.xclient.window = *target;
    net_active.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    net_active.xclient.format = 32;
    net_active.xclient.data.l[0] = 1;  // source: an application
    net_active.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &net_active);
    XSync(d, False);
  }
  XSetErrorHandler(previous_handler);
  return target.has_value();
}

}  // namespace ql::platform
