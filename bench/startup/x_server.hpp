#pragma once
// A private X server for the benchmark: Xvfb on a display it picks itself, with no window
// manager, so a program's top-level window is mapped the moment it asks, and a connection
// that watches the root window for top-level windows appearing and going.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "child_process.hpp"

namespace ql::bench {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct MappedWindow {
  Window window = 0;
  Clock::time_point at;  // when the map event reached us
};

// Waits up to the deadline for the next event on `display`; false if none came.
bool next_event(Display* display, XEvent* event, Clock::time_point deadline);

class XServer {
 public:
  // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH.
  static std::unique_ptr<XServer> start(std::string* error,
                                        const std::string& screen = "1920x1080x24");
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display_name() const { return name_; }
  pid_t pid() const { return pid_; }

  // Waits for a top-level window titled `title` to be mapped. Stops early, with nullopt, at
  // the deadline or as soon as `still_running` answers false.
  std::optional<MappedWindow> wait_for_map(const std::string& title, Clock::time_point deadline,
                                           const std::function<bool()>& still_running);

  // Waits for `window` to be destroyed; false at the deadline.
  bool wait_for_destroy(Window window, Clock::time_point deadline);

  // Whether any top-level window is titled `title` right now.
  bool has_top_level(const std::string& title);

  // The top-level window titled `title` right now, or 0.
  Window find_top_level(const std::string& title);

  // Whether `window` shows more than one colour now. The toolkit's background and a web view
  // with nothing drawn yet are one colour each, so the first time this holds is the first
  // frame with the page in it.
  bool shows_content(Window window);

  // Reads and drops the events that have arrived so far.
  void drain();

 private:
  XServer(pid_t pid, std::string name, DisplayPtr display);
  // Waits up to the deadline for the next event; false if none came.
  bool next_event(XEvent* event, Clock::time_point deadline);
  std::optional<std::string> title_of(Window window);

  pid_t pid_;
  std::string name_;
  DisplayPtr display_;
  Atom net_wm_name_;
  Atom utf8_string_;
};

}  // namespace ql::bench
