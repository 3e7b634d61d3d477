/*
 * Starts a private Xvfb process, connects to it and watches its top-level windows in two ways:
 * through the root window's events and through direct queries. The events are selected before
 * start hands out the object, so programs launched afterwards are seen. The waiting methods and
 * drain consume one shared queue, so an event read by one is gone for the next; title and pixel
 * queries ask for the present state instead. On destruction the connection closes before the
 * server is stopped.
 */
#include "x_server.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace ql::bench {
namespace {

constexpr auto kServerStartLimit = std::chrono::seconds(15);

struct XFreeDeleter {
  void operator()(void* data) const {
    if (data) XFree(data);
  }
};

// Windows vanish between an event and a question about them; such errors mean "gone".
int ignore_x_errors(Display*, XErrorEvent*) {
  // Returning at all is what matters: Xlib's default handler ends the process, while here the
  // failed call just yields no result.
  return 0;
}

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  ~Pipe() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
};

}  // namespace

std::unique_ptr<XServer> XServer::start(std::string* error, const std::string& screen) {
  Pipe pipe;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  pipe.read_end = ends[0];
  pipe.write_end = ends[1];

  SpawnOptions options;
  options.argv = {"/usr/bin/Xvfb", "-displayfd", std::to_string(pipe.write_end),
                  "-screen",       "0",          screen,
                  "-nolisten",     "tcp",        "-noreset"};
  options.env = {"PATH=/usr/bin:/bin"};
  // Both ends are close-on-exec, so the one that -displayfd names has to be singled out to stay
  // open in Xvfb.
  options.keep_fd = pipe.write_end;
  auto pid = spawn(options, error);
  if (!pid) return nullptr;
  // With our copy closed, an Xvfb that dies early ends the pipe, so the read need not last until
  // the start limit.
  close(pipe.write_end);
  pipe.write_end = -1;

  auto stop_server = [&] {
    kill(*pid, SIGKILL);
    wait_exit(*pid, Clock::now() + std::chrono::seconds(5));
  };
  const auto number = read_line(pipe.read_end, Clock::now() + kServerStartLimit);
  if (!number || number->empty()) {
    stop_server();
    *error = "Xvfb did not report a display (is xvfb installed?)";
    return nullptr;
  }
  const std::string name = ":" + *number;
  DisplayPtr display(XOpenDisplay(name.c_str()));
  if (!display) {
    stop_server();
    *error = "cannot connect to Xvfb on " + name;
    return nullptr;
  }
  XSetErrorHandler(ignore_x_errors);
  // Makes the root report maps and destructions of its direct children. XSync then waits until the
  // server has processed the selection, before a caller can launch a program.
  XSelectInput(display.get(), DefaultRootWindow(display.get()), SubstructureNotifyMask);
  XSync(display.get(), False);
  return std::unique_ptr<XServer>(new XServer(*pid, name, std::move(display)));
}

XServer::XServer(pid_t pid, std::string name, DisplayPtr display)
    : pid_(pid), name_(std::move(name)), display_(std::move(display)) {
  net_wm_name_ = XInternAtom(display_.get(), "_NET_WM_NAME", False);
  utf8_string_ = XInternAtom(display_.get(), "UTF8_STRING", False);
}

XServer::~XServer() {
  // Must come before the kill: Xlib ends our process when it touches a connection whose server is
  // gone.
  display_.reset();
  kill(pid_, SIGTERM);
  if (!wait_exit(pid_, Clock::now() + std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    wait_exit(pid_, Clock::now() + std::chrono::seconds(5));
  }
}

bool next_event(Display* display, XEvent* event, Clock::time_point deadline) {
  for (;;) {
    // Events Xlib has already read sit in its own queue and would not wake poll, so the queue is
    // checked first.
    if (XPending(display) > 0) {
      XNextEvent(display, event);
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Fractions of a millisecond are cut off, so 0.7 ms left counts as 0 and ends the wait.
    if (left <= 0) return false;
    pollfd watch{ConnectionNumber(display), POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left));
    if (ready == 0) return false;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool XServer::next_event(XEvent* event, Clock::time_point deadline) {
  // Short slices, so callers can notice a program that ended without mapping anything.
  return bench::next_event(display_.get(), event,
                           std::min(deadline, Clock::now() + std::chrono::milliseconds(20)));
}

std::optional<std::string> XServer::title_of(Window window) {
  Display* d = display_.get();
  for (Atom property : {net_wm_name_, static_cast<Atom>(XA_WM_NAME)}) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* raw = nullptr;
    // The length is in units of four bytes, so at most 4096 bytes of the title are read.
    if (XGetWindowProperty(d, window, property, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &remaining, &raw) != Success)
      continue;
    std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    if (data && format == 8 && count > 0)
      return std::string(reinterpret_cast<const char*>(data.get()), count);
  }
  return std::nullopt;
}

std::optional<MappedWindow> XServer::wait_for_map(const std::string& title,
                                                  Clock::time_point deadline,
                                                  const std::function<bool()>& still_running) {
  while (Clock::now() < deadline) {
    XEvent event{};
    if (!next_event(&event, deadline)) {
      if (!still_running()) return std::nullopt;
      continue;
    }
    if (event.type != MapNotify || event.xmap.event != DefaultRootWindow(display_.get()) ||
        event.xmap.override_redirect)
      continue;
    // Taken before the title is asked for, so that round trip does not add to the start-up time.
    const Clock::time_point at = Clock::now();
    if (title_of(event.xmap.window) == title) return MappedWindow{event.xmap.window, at};
  }
  return std::nullopt;
}

// A destroy event already dropped by drain cannot be seen again, and this then runs to the
// deadline; run_trial therefore also looks the title up before it reports a failure.
bool XServer::wait_for_destroy(Window window, Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    XEvent event{};
    if (!next_event(&event, deadline)) continue;
    if (event.type == DestroyNotify && event.xdestroywindow.window == window) return true;
  }
  return false;
}

bool XServer::has_top_level(const std::string& title) {
  return find_top_level(title) != 0;
}

Window XServer::find_top_level(const std::string& title) {
  Display* d = display_.get();
  Window root = 0, parent = 0;
  Window* raw = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &raw, &count)) return 0;
  std::unique_ptr<Window, XFreeDeleter> children(raw);
  for (unsigned int i = 0; i < count; ++i)
    if (title_of(raw[i]) == title) return raw[i];
  return 0;
}

bool XServer::shows_content(Window window) {
  Display* d = display_.get();
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable)
    return false;
  XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return false;
  // Every second pixel of every second row: a page's text and borders are wider than that.
  const unsigned long first = XGetPixel(image, 0, 0);
  bool varied = false;
  for (int y = 0; y < image->height && !varied; y += 2) {
    for (int x = 0; x < image->width && !varied; x += 2) varied = XGetPixel(image, x, y) != first;
  }
  XDestroyImage(image);
  return varied;
}

void XServer::drain() {
  Display* d = display_.get();
  // The round trip brings in the events the server has sent up to now; XPending alone could miss
  // those still on their way.
  XSync(d, False);
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
  }
}

}  // namespace ql::bench
