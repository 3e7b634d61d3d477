#pragma once
// Where the quick menu opens: at the pointer, turned to the left or upward near the right or
// bottom edge of its monitor. Physical pixels throughout.
#include <optional>
#include <vector>

#include "app/window_host.hpp"
#include "platform/screen.hpp"

namespace ql {

// The menu's logical size as placing counts it; the window itself keeps its own.
inline constexpr int kMenuWidth = 252;
inline constexpr int kMenuHeight = 280;

struct MenuPoint {
  int x = 0, y = 0;
  bool operator==(const MenuPoint&) const = default;
};

// The menu's top-left corner for a pointer at (cx, cy): the pointer lies a few pixels inside
// the corner nearest to it, and the menu keeps a margin from the monitor's left and top.
MenuPoint place_menu(int cx, int cy, const platform::ScreenRect& monitor, double scale);

// The monitor the menu window is on (its top-left corner), else the primary one, else a
// 1920 x 1080 screen at the origin.
platform::ScreenRect menu_monitor(const std::vector<platform::Monitor>& monitors,
                                  const std::optional<WindowFrame>& window);

}  // namespace ql
