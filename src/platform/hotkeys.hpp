#pragma once
// Global hot keys. Num Lock and Caps Lock never matter. Handlers run on the event-loop thread;
// key repeats are not reported.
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
  // Fails with the desktop's text (e.g. when another program holds the key).
  virtual Result<void> add(const Shortcut& shortcut) = 0;
};

}  // namespace ql::platform
