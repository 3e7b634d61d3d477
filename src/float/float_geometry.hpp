#pragma once
// The float window's arithmetic, free of any window: where it starts, how it is kept on its
// monitor, and the dock information the page samples. Physical pixels throughout.
#include <optional>
#include <utility>
#include <vector>

#include "app/window_host.hpp"
#include "core/json.hpp"
#include "platform/screen.hpp"

namespace ql {

using Point = std::pair<int, int>;

// Near the bottom-right corner of the primary monitor; (800, 400) without one.
Point default_float_position(const std::vector<platform::Monitor>& monitors);

// The side of the ball for the page's size (logical pixels): 64..144, 96 when none.
int ball_side(std::optional<double> size);

// The monitor holding the window's centre, else the one it overlaps most; none when it lies
// on no monitor at all.
std::optional<platform::Monitor> monitor_of(const WindowFrame& frame,
                                            const std::vector<platform::Monitor>& monitors);
std::optional<platform::Monitor> primary_monitor(const std::vector<platform::Monitor>& monitors);

// The top-left corner that puts the window inside the area: pulled back left and up when it
// sticks out, never past the area's left or top edge.
Point keep_inside(const WindowFrame& frame, const platform::ScreenRect& area);

// The FloatDockInfo record for the page.
ordered_json dock_info(const WindowFrame& frame, const platform::Monitor& monitor,
                       const platform::PointerState& pointer);

}  // namespace ql
