#pragma once
// The arithmetic of a screenshot: the crop inside the captured monitor and the in-place
// card's size and place. Pure functions; every value is a physical pixel unless named
// logical.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/screen.hpp"

namespace ql::shot {

// The integer nearest to v, halves away from zero, saturated to the type; NaN gives 0 (and a
// negative value gives 0 for the unsigned form).
std::int32_t nearest_i32(double v);
std::uint32_t nearest_u32(double v);

// The request's ratio, else the monitor's scale; anything below 1 (or not a number) is 1.
double effective_dpr(std::optional<double> requested, double monitor_scale);

struct CropRect {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 1, height = 1;
  bool operator==(const CropRect&) const = default;
};

// The selection (page pixels of the overlay, from the monitor's corner) scaled by dpr and
// kept inside an image of image_width x image_height (both at least 1), at least 1 x 1.
CropRect crop_rect(double x, double y, double width, double height, double dpr,
                   std::uint32_t image_width, std::uint32_t image_height);

// Whether the shot mode shows its result in the in-place card.
bool is_card_mode(const std::string& shot_mode);

struct CardPlacement {
  std::int32_t width = 0, height = 0;  // the window, physical
  std::int32_t x = 0, y = 0;           // its outer top-left corner on the desktop
  double logical_width = 0, logical_height = 0;
  bool operator==(const CardPlacement&) const = default;
};

// Where the in-place card goes for a capture: over the selection for "image" (its top bar
// above it, as tall as the picture needs), as a text card under (or over) the selection for
// the other card mode.
CardPlacement place_inplace_card(const platform::ScreenRect& monitor, double dpr,
                                 double selection_width, double selection_height, std::int32_t x0,
                                 std::int32_t y0, std::uint32_t crop_height,
                                 const std::string& shot_mode);

}  // namespace ql::shot
