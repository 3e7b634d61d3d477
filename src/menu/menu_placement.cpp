/*
 * Works out the menu's corner by arithmetic alone, without touching a window. menu_monitor picks
 * the rectangle, and place_menu fits the scaled menu into it, treating each axis separately.
 */
#include "menu/menu_placement.hpp"

#include <algorithm>
#include <cmath>

namespace ql {

MenuPoint place_menu(int cx, int cy, const platform::ScreenRect& monitor, double scale) {
  const int w = static_cast<int>(std::lround(kMenuWidth * scale));
  const int h = static_cast<int>(std::lround(kMenuHeight * scale));
  const int off = static_cast<int>(std::trunc(10 * scale));
  const int margin = static_cast<int>(std::trunc(8 * scale));
  // At scale 1 on a 1920 wide monitor at 0, a pointer at 1800 gives x = 1790; 1790 + 252 passes
  // 1912, so the menu flips to 1800 + 10 - 252 = 1558.
  int x = cx - off;
  if (x + w > monitor.x + monitor.width - margin) x = cx + off - w;
  int y = cy - off;
  if (y + h > monitor.y + monitor.height - margin) y = cy + off - h;
  // Clamped last, so the left and top margins win even over a flipped position.
  return {std::max(x, monitor.x + margin), std::max(y, monitor.y + margin)};
}

platform::ScreenRect menu_monitor(const std::vector<platform::Monitor>& monitors,
                                  const std::optional<WindowFrame>& window) {
  if (window) {
    for (const platform::Monitor& monitor : monitors) {
      const platform::ScreenRect& a = monitor.area;
      // Right and bottom edges are excluded, so a corner on the border of two adjoining monitors
      // belongs to one of them.
      if (window->x >= a.x && window->x < a.x + a.width && window->y >= a.y &&
          window->y < a.y + a.height)
        return a;
    }
  }
  for (const platform::Monitor& monitor : monitors)
    if (monitor.primary) return monitor.area;
  return {0, 0, 1920, 1080};
}

}  // namespace ql
