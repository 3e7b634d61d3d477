#pragma once
// Global hot keys as key grabs on the X root window. Num Lock and Caps Lock never matter.
// Handlers run on the event-loop thread; key repeats are not reported.
#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "core/shortcut.hpp"

namespace ql::platform {

class GlobalHotkeys {
 public:
  using Handler = std::function<void(const Shortcut& shortcut, bool pressed)>;

  virtual ~GlobalHotkeys() = default;
  // Fails with the X server's text (e.g. when another client holds the key).
  virtual Result<void> add(const Shortcut& shortcut) = 0;
};

// Needs the GDK display to be open (after gtk_init).
std::unique_ptr<GlobalHotkeys> create_global_hotkeys(GlobalHotkeys::Handler handler);

}  // namespace ql::platform
