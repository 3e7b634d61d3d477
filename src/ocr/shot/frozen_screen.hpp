#pragma once
// The monitor as it looked when the screenshot started. On X11 a transparent overlay is only
// see-through where a compositing manager runs, and the screen right after the overlay closes
// can still hold its pixels; so the monitor is captured once before the overlay maps, shown
// under the overlay's mask, and the selection is cut from that same picture.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/screen.hpp"

namespace ql::shot {

struct FrozenScreen {
  platform::Monitor monitor;
  platform::ScreenImage image;
  std::string backdrop;  // the whole picture as a PNG data address, for the overlay page
};

// The picture of the screenshot under way, shared by the commands that start, show and end
// it. One screenshot at a time: a new start replaces it, the selection or a cancel takes it.
class FrozenScreenSlot {
 public:
  void put(std::shared_ptr<const FrozenScreen> screen) {
    std::lock_guard lock(mutex_);
    screen_ = std::move(screen);
  }
  std::shared_ptr<const FrozenScreen> peek() {
    std::lock_guard lock(mutex_);
    return screen_;
  }
  std::shared_ptr<const FrozenScreen> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(screen_, nullptr);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<const FrozenScreen> screen_;
};

}  // namespace ql::shot
