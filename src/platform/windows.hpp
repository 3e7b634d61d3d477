#pragma once
// What the program needs of the window system beyond the toolkit: bringing its own windows to
// the front, and the single-instance hand-over between two starts of the program.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/icons.hpp"

// The toolkit's top-level window (GTK), passed through as a handle.
typedef struct _GtkWindow GtkWindow;

namespace ql::platform {

// Lives as long as the program listens for a second start's request.
class ActivationListener {
 public:
  virtual ~ActivationListener() = default;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Makes the icon the default of every window the program opens.
  virtual void set_default_icons(const std::vector<IconImage>& icons) = 0;

  // Raises and focuses the window with the window system's current time, so focus-stealing
  // prevention does not leave it behind.
  virtual void present(GtkWindow* window) = 0;

  // Looks for a running instance by its main window's title (hidden windows count) and asks
  // it to come to the front; true when one was found. A window counts only when it proves
  // to be this user's running copy of the program; anyone else's is neither asked nor found.
  virtual bool bring_running_instance_to_front(const std::string& main_window_title) = 0;

  // Marks the main window as this instance's (the hand-over of a later start finds it by that
  // mark) and calls on_request on the loop whenever another start asks it to come to the front.
  virtual std::unique_ptr<ActivationListener> listen_for_activation(
      GtkWindow* main_window, std::function<void()> on_request) = 0;

  // Tells the user why this start ends, in a dialog of its own, before any other window
  // exists; returns when the user closes it (at once when no display can be opened).
  virtual void show_start_message(const std::string& title, const std::string& headline,
                                  const std::string& detail) = 0;
};

}  // namespace ql::platform
