/*
 * Works out positions, sizes and the dock record from values the caller has sampled, and touches
 * no window or screen itself. Usually monitor_of picks a monitor first, and that monitor then goes
 * into keep_inside or dock_info.
 */
#include "float/float_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ql {
namespace {

constexpr int kBallMin = 64, kBallMax = 144, kBallDefault = 96;
constexpr double kCursorSlack = 6.0;  // logical pixels around the window that count as on it

// The right and bottom edges are outside, so a point on the seam between two adjoining monitors
// belongs to just one of them.
bool contains(const platform::ScreenRect& area, int x, int y) {
  return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
}

// Both sides are tested before multiplying, because two negative gaps would give a positive area.
long long overlap(const platform::ScreenRect& a, const WindowFrame& f) {
  const long long w = std::min(a.x + a.width, f.x + f.width) - std::max(a.x, f.x);
  const long long h = std::min(a.y + a.height, f.y + f.height) - std::max(a.y, f.y);
  return w > 0 && h > 0 ? w * h : 0;
}

// Rounded half away from zero and saturated to 32 bits; not a number gives 0.
int saturated_round(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  // The limits are tested before the cast, since converting an out-of-range double to int is
  // undefined.
  if (r >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

}  // namespace

std::optional<platform::Monitor> primary_monitor(const std::vector<platform::Monitor>& monitors) {
  for (const auto& monitor : monitors)
    if (monitor.primary) return monitor;
  return std::nullopt;
}

Point default_float_position(const std::vector<platform::Monitor>& monitors) {
  const auto primary = primary_monitor(monitors);
  if (!primary) return {800, 400};
  const platform::ScreenRect& m = primary->area;
  // The distance from the edge is capped at a quarter of the monitor. On 1920x1080 at the origin
  // this gives x = 1920 - 160 = 1760 and y = 1080 - 270 = 810.
  return {m.x + m.width - std::min(m.width / 4, 160), m.y + m.height - std::min(m.height / 4, 300)};
}

int ball_side(std::optional<double> size) {
  // Not a number has to be caught here: clamp would pass it through to the cast. Infinities are
  // fine, as they clamp to the ends of the range.
  if (!size || std::isnan(*size)) return kBallDefault;
  return static_cast<int>(std::clamp(*size, double{kBallMin}, double{kBallMax}));
}

std::optional<platform::Monitor> monitor_of(const WindowFrame& frame,
                                            const std::vector<platform::Monitor>& monitors) {
  const int cx = frame.x + frame.width / 2, cy = frame.y + frame.height / 2;
  for (const auto& monitor : monitors)
    if (contains(monitor.area, cx, cy)) return monitor;
  std::optional<platform::Monitor> best;
  // Starting at 0 with a strict comparison means a monitor without overlap is never chosen, and on
  // a tie the earlier one stays.
  long long best_overlap = 0;
  for (const auto& monitor : monitors) {
    const long long o = overlap(monitor.area, frame);
    if (o > best_overlap) {
      best_overlap = o;
      best = monitor;
    }
  }
  return best;
}

Point keep_inside(const WindowFrame& frame, const platform::ScreenRect& area) {
  // A frame 340 wide at x = 1800 on a 1920 wide area goes to 1580. The outer max wins when the
  // window is larger than the area, so its top-left corner stays in view.
  return {std::max(area.x, std::min(frame.x, area.x + area.width - frame.width)),
          std::max(area.y, std::min(frame.y, area.y + area.height - frame.height))};
}

ordered_json dock_info(const WindowFrame& frame, const platform::Monitor& monitor,
                       const platform::PointerState& pointer) {
  const double sf = frame.scale;
  // The slack follows the window's scale: 12 physical pixels at scale 2.
  const int t = saturated_round(kCursorSlack * sf);
  // Widened so that the sums below cannot overflow an int, even with a saturated slack.
  const long long x = frame.x, y = frame.y, cx = pointer.x, cy = pointer.y;
  const bool in_window =
      x - t <= cx && cx <= x + frame.width + t && y - t <= cy && cy <= y + frame.height + t;
  const platform::ScreenRect& m = monitor.area;
  // A work area without width counts as unknown, and the whole monitor stands in for it.
  const platform::ScreenRect& w = monitor.workarea.width > 0 ? monitor.workarea : monitor.area;
  ordered_json info;
  info["x"] = frame.x;
  info["y"] = frame.y;
  info["width"] = frame.width;
  info["height"] = frame.height;
  // JSON has no form for infinity or not a number, so such a scale is sent as null.
  if (std::isfinite(sf))
    info["sf"] = sf;
  else
    info["sf"] = nullptr;
  info["mL"] = m.x;
  info["mT"] = m.y;
  info["mR"] = m.x + m.width;
  info["mB"] = m.y + m.height;
  // The work area (the monitor less panels), for pages that keep clear of them.
  info["wL"] = w.x;
  info["wT"] = w.y;
  info["wR"] = w.x + w.width;
  info["wB"] = w.y + w.height;
  info["cx"] = pointer.x;
  info["cy"] = pointer.y;
  info["cursorInWindow"] = in_window;
  info["mouseDown"] = pointer.left;
  return info;
}

}  // namespace ql
