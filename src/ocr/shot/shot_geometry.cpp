/*
 * Turns a selection in page pixels into a crop of the captured picture and into a place for the
 * card on the desktop. Values are scaled by dpr, rounded and saturated, then limited to the image
 * or the monitor. Desktop sums are done in 64 bits and cut back at the end.
 */
#include "ocr/shot/shot_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ql::shot {
namespace {

constexpr double kImageTopBar = 38;  // the in-place page's bar above the image, logical
// Around the picture: that bar, the foot under it (35) and the card's frame (1 each side); a
// card that tall shows the picture with no empty stage under it.
constexpr double kImageChrome = kImageTopBar + 35 + 2;
// The card's least height, the window's own minimum.
constexpr double kCardMinHeight = 180;

template <typename T>
T saturate(double v) {
  // NaN has to leave first: it fails both range tests below and would reach the cast, which is
  // undefined for it. The range tests keep large values from the cast for the same reason. 2.5
  // gives 3; -2.5 gives -3 signed and 0 unsigned.
  if (std::isnan(v)) return 0;
  const double rounded = std::round(v);  // halves away from zero
  if (rounded <= static_cast<double>(std::numeric_limits<T>::min()))
    return std::numeric_limits<T>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<T>::max()))
    return std::numeric_limits<T>::max();
  return static_cast<T>(rounded);
}

// Signed sums of screen values stay inside 64 bits; the result is cut back to 32.
std::int32_t clip_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t nearest_i32(double v) {
  return saturate<std::int32_t>(v);
}

std::uint32_t nearest_u32(double v) {
  return saturate<std::uint32_t>(v);
}

double effective_dpr(std::optional<double> requested, double monitor_scale) {
  const double dpr = requested ? *requested : monitor_scale;
  return dpr >= 1.0 ? dpr : 1.0;  // NaN compares false and becomes 1 too
}

CropRect crop_rect(double x, double y, double width, double height, double dpr,
                   std::uint32_t image_width, std::uint32_t image_height) {
  // Keeps the subtractions below from wrapping: a width of 0 less 1 would be 4294967295.
  image_width = std::max<std::uint32_t>(image_width, 1);
  image_height = std::max<std::uint32_t>(image_height, 1);
  CropRect crop;
  crop.x = std::clamp<std::int64_t>(nearest_i32(x * dpr), 0, image_width - 1);
  crop.y = std::clamp<std::int64_t>(nearest_i32(y * dpr), 0, image_height - 1);
  // The corner was limited to the last pixel first, so at least one pixel remains here. With x
  // 1200, width 200, dpr 1.5 and an image 1920 wide, the corner is 1800 and the width 300 is cut
  // to 120.
  crop.width = std::clamp<std::uint32_t>(nearest_u32(width * dpr), 1,
                                         image_width - static_cast<std::uint32_t>(crop.x));
  crop.height = std::clamp<std::uint32_t>(nearest_u32(height * dpr), 1,
                                          image_height - static_cast<std::uint32_t>(crop.y));
  return crop;
}

bool is_card_mode(const std::string& shot_mode) {
  return shot_mode == "image" || shot_mode == "inplace";
}

CardPlacement place_inplace_card(const platform::ScreenRect& monitor, double dpr,
                                 double selection_width, double selection_height, std::int32_t x0,
                                 std::int32_t y0, std::uint32_t crop_height,
                                 const std::string& shot_mode) {
  const std::int64_t mx = monitor.x, my = monitor.y;
  const std::int64_t mw = std::max(monitor.width, 0), mh = std::max(monitor.height, 0);
  const bool image = shot_mode == "image";
  CardPlacement card;
  if (image) {
    // The monitor's share is the outer limit and wins over the 460 minimum on a narrow screen. On
    // 1920 pixels at dpr 1, a selection 600 wide gives 616 and one 100 wide gives 460.
    card.logical_width =
        std::min(0.92 * (static_cast<double>(mw) / dpr), std::max(460.0, selection_width + 16));
    // A selection 300 high gives 375, the picture plus 75 of surroundings; one 50 high gives 180.
    card.logical_height = std::min(0.9 * (static_cast<double>(mh) / dpr),
                                   std::max(kCardMinHeight, selection_height + kImageChrome));
  } else {
    card.logical_width = std::min(460.0, std::max(320.0, selection_width));
    card.logical_height = 240;
  }
  card.width = nearest_i32(dpr * card.logical_width);
  card.height = nearest_i32(dpr * card.logical_height);
  const std::int64_t w = card.width, h = card.height;
  const std::int64_t margin = nearest_i32(8 * dpr);
  if (image) {
    const std::int64_t bar = nearest_i32(kImageTopBar * dpr);
    card.x = clip_i32(std::min(std::max(mx + x0, mx + margin), std::max(mx + mw - w - margin, mx)));
    // Raised by the bar so that the picture lies over its selection: y0 200 at dpr 1.5 puts the
    // card at 143, 57 higher. Near the top the margin wins, and for a card too tall for the
    // monitor the top edge does.
    card.y = clip_i32(
        std::min(std::max(my + y0 - bar, my + margin), std::max(my + mh - h - margin, my)));
    return card;
  }
  // Keeps the crop's left edge if the card fits, else moves it in from the right: x0 1700 with
  // width 460 on a 1920 monitor gives 1452.
  card.x = clip_i32(mx + x0 + w <= mx + mw ? mx + x0 : std::max(mx + mw - margin - w, mx));
  // Below is tried first, then above, then the bottom edge, which may cover the selection. On a
  // 1080 monitor with a card 240 high and margin 8, a crop at 900 of height 100 has no room at
  // 1008 and gets 652. One at 100 of height 900 fits neither way and gets 832.
  const std::int64_t below = my + y0 + static_cast<std::int64_t>(crop_height) + margin;
  const std::int64_t above = my + y0 - margin - h;
  if (below + h <= my + mh)
    card.y = clip_i32(below);
  else if (above >= my)
    card.y = clip_i32(above);
  else
    card.y = clip_i32(std::max(my + mh - margin - h, my));
  return card;
}

}  // namespace ql::shot
