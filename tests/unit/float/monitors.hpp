#pragma once
// Monitors for the float tests: an area, its work area (less a bottom panel of `panel`
// pixels) and whether it is the primary one.
#include "platform/screen.hpp"

namespace ql::test {

inline platform::Monitor monitor_at(int x, int y, int width, int height, bool primary,
                                    int panel = 0) {
  platform::Monitor m;
  m.area = {x, y, width, height};
  m.workarea = {x, y, width, height - panel};
  m.primary = primary;
  return m;
}

}  // namespace ql::test
