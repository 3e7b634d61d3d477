#pragma once
// Monitors from GDK, the pointer and the screen's pixels from the X server.
#include "platform/screen.hpp"

namespace ql::platform {

class X11Screen final : public Screen {
 public:
  std::vector<Monitor> monitors() override;
  std::optional<PointerState> pointer() override;
  Result<ScreenImage> capture(const ScreenRect& area) override;
};

}  // namespace ql::platform
