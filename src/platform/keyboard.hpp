#pragma once
// Key presses sent to the focused program as if typed (to copy its selection, say).
#include "core/result.hpp"
#include "core/shortcut.hpp"

namespace ql::platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Presses the shortcut's modifiers and key, then releases them in reverse order.
  virtual Result<void> send(const Shortcut& shortcut) = 0;
};

}  // namespace ql::platform
