#pragma once
// The screen: its monitors, the pointer, and its pixels. Coordinates and sizes are physical
// pixels of the whole desktop (a monitor's scale turns its logical size into them).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace ql::platform {

struct ScreenRect {
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct Monitor {
  std::string name;  // the model the monitor reports; may be empty
  ScreenRect area;
  int scale = 1;
  bool primary = false;
  ScreenRect workarea;  // the area less panels and docks; the whole area when none is known
};

struct PointerState {
  int x = 0, y = 0;
  bool left = false, middle = false, right = false;  // buttons held
};

// Rows from the top, 8-bit R, G, B per pixel.
struct ScreenImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<PointerState> pointer() = 0;
  // The pixels of an area of the desktop; fails for an area outside it.
  virtual Result<ScreenImage> capture(const ScreenRect& area) = 0;
};

}  // namespace ql::platform
