#pragma once
// Key presses through the XTEST extension, as if typed on the keyboard.
#include "platform/keyboard.hpp"

namespace ql::platform {

class XTestKeyboard final : public Keyboard {
 public:
  Result<void> send(const Shortcut& shortcut) override;
};

}  // namespace ql::platform
