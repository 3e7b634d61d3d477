// The crop inside the captured monitor and the in-place card's size and place, with the
// worked values of a 1.25 screen and the edges.
#include "ocr/shot/shot_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ql::shot {
namespace {

// Halves move away from zero on both sides, so 62.5 gives 63 and -62.5 gives -63. NaN becomes 0
// and values beyond the type stop at its limits, since a plain cast of these would be undefined
// behaviour. For the unsigned form the lower limit is 0, so -3.0 gives 0.
TEST(ShotGeometry, NearestRoundsHalvesAwayFromZeroAndSaturates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(nearest_i32(62.5), 63);
  EXPECT_EQ(nearest_i32(-62.5), -63);
  EXPECT_EQ(nearest_i32(2.4999), 2);
  EXPECT_EQ(nearest_i32(nan), 0);
  EXPECT_EQ(nearest_i32(1e300), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(nearest_i32(-1e300), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(nearest_u32(-3.0), 0u);
  EXPECT_EQ(nearest_u32(nan), 0u);
  EXPECT_EQ(nearest_u32(1e300), std::numeric_limits<std::uint32_t>::max());
}

// The monitor's ratio is used only when the request has none. A request value below 1, or NaN, is
// raised to 1 and does not fall back to the monitor's 2.0.
TEST(ShotGeometry, RatioIsTheRequestsElseTheMonitorsAndAtLeastOne) {
  EXPECT_EQ(effective_dpr(1.25, 2.0), 1.25);
  EXPECT_EQ(effective_dpr(std::nullopt, 1.5), 1.5);
  EXPECT_EQ(effective_dpr(0.8, 2.0), 1.0);
  EXPECT_EQ(effective_dpr(-1.0, 2.0), 1.0);
  EXPECT_EQ(effective_dpr(std::numeric_limits<double>::quiet_NaN(), 2.0), 1.0);
}

// x, y, w and h are logical and are multiplied by dpr; W and H are the captured picture's pixels,
// and the result must lie inside them with at least one pixel each way.
TEST(ShotGeometry, CropTable) {
  struct Case {
    double x, y, w, h, dpr;
    std::uint32_t W, H;
    CropRect want;
  };
  // First row: 100 * 1.25 = 125, 50 * 1.25 = 62.5, 300 * 1.25 = 375. Second row: 1920 - 1800
  // leaves 120 and 1080 - 1000 leaves 80. A start beyond the picture moves to its last pixel,
  // 1919,1079, where only 1 x 1 remains.
  const Case cases[] = {
      {100, 50, 300, 100, 1.25, 1920, 1080, {125, 63, 375, 125}},    // 62.5 goes up
      {1800, 1000, 300, 300, 1, 1920, 1080, {1800, 1000, 120, 80}},  // cut at the edges
      {-10, 0, 100, 50, 1, 1920, 1080, {0, 0, 100, 50}},             // starts at 0, keeps its width
      {10, 10, 0, 0, 1, 1920, 1080, {10, 10, 1, 1}},                 // never empty
      {5000, 5000, 10, 10, 1, 1920, 1080, {1919, 1079, 1, 1}},
      {std::nan(""), 0, std::nan(""), 20, 1, 640, 480, {0, 0, 1, 20}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(crop_rect(c.x, c.y, c.w, c.h, c.dpr, c.W, c.H), c.want)
        << c.x << "," << c.y << " " << c.w << "x" << c.h << " @" << c.dpr;
}

// The comparison is exact: another case or a trailing blank makes it a panel mode.
TEST(ShotGeometry, CardModesAreExactlyImageAndInplace) {
  EXPECT_TRUE(is_card_mode("image"));
  EXPECT_TRUE(is_card_mode("inplace"));
  for (const char* panel : {"panel", "Image", "IMAGE", "", "inplace "})
    EXPECT_FALSE(is_card_mode(panel)) << panel;
}

TEST(ShotGeometry, CardPlacementTable) {
  struct Case {
    const char* what;
    // The monitor, x0, y0 and ch are in pixels, with x0 and y0 counted from the monitor's corner;
    // sel_w and sel_h are logical.
    platform::ScreenRect monitor;
    double dpr, sel_w, sel_h;
    std::int32_t x0, y0;
    std::uint32_t ch;
    const char* mode;
    // The expected size comes before the expected place in each row.
    std::int32_t w, h, x, y;
  };
  // Text card, first such row: the 300 wide selection is raised to 320, and 320 * 1.25 = 400 by
  // 240 * 1.25 = 300. It goes under the selection with a gap of 8 * 1.25 = 10, so y = 63 + 125 +
  // 10 = 198. At y0 1000 there is no room below, so it goes above: 1000 - 300 - 10 = 690. On the
  // second monitor the area's x is added: 1920 + 100 = 2020.
  const Case cases[] = {
      {"image card over the selection",
       {0, 0, 1920, 1080},
       1.25,
       300,
       100,
       125,
       63,
       125,
       "image",
       575,
       225,
       125,
       15},
      {"image card as tall as its picture and bars",
       {0, 0, 1920, 1080},
       1,
       500,
       200,
       20,
       20,
       200,
       "image",
       516,
       275,
       20,
       8},
      {"text card below it",
       {0, 0, 1920, 1080},
       1.25,
       300,
       100,
       125,
       63,
       125,
       "inplace",
       400,
       300,
       125,
       198},
      {"text card above a selection near the bottom",
       {0, 0, 1920, 1080},
       1.25,
       300,
       100,
       125,
       1000,
       125,
       "inplace",
       400,
       300,
       125,
       690},
      {"text card at most 460 wide",
       {0, 0, 1920, 1080},
       1,
       600,
       100,
       0,
       0,
       100,
       "inplace",
       460,
       240,
       0,
       108},
      {"text card at least 320 wide",
       {0, 0, 1920, 1080},
       1,
       100,
       100,
       0,
       0,
       100,
       "inplace",
       320,
       240,
       0,
       108},
      {"small monitor: its limit wins",
       {0, 0, 1024, 768},
       2.5,
       100,
       300,
       0,
       0,
       250,
       "image",
       942,
       691,
       20,
       20},
      {"image card off the left edge",
       {0, 0, 1920, 1080},
       1,
       300,
       100,
       0,
       300,
       100,
       "image",
       460,
       180,
       8,
       262},
      {"text card at the right edge",
       {0, 0, 1920, 1080},
       1,
       300,
       100,
       1800,
       300,
       100,
       "inplace",
       320,
       240,
       1592,
       408},
      {"second monitor",
       {1920, 0, 1280, 1024},
       1,
       300,
       100,
       100,
       100,
       100,
       "image",
       460,
       180,
       2020,
       62},
  };
  for (const Case& c : cases) {
    const CardPlacement card =
        place_inplace_card(c.monitor, c.dpr, c.sel_w, c.sel_h, c.x0, c.y0, c.ch, c.mode);
    EXPECT_EQ(card.width, c.w) << c.what;
    EXPECT_EQ(card.height, c.h) << c.what;
    EXPECT_EQ(card.x, c.x) << c.what;
    EXPECT_EQ(card.y, c.y) << c.what;
  }
}

// The logical monitor is 1024 / 2.5 = 409.6 by 768 / 2.5 = 307.2, and the card takes 92% and 90%
// of it. The results, 376.832 and 276.48, stay unrounded; only the pixel size in the table above
// is rounded.
TEST(ShotGeometry, SmallMonitorCardKeepsItsLogicalSize) {
  const CardPlacement card =
      place_inplace_card({0, 0, 1024, 768}, 2.5, 100, 300, 0, 0, 750, "image");
  EXPECT_DOUBLE_EQ(card.logical_width, 0.92 * 409.6);
  EXPECT_DOUBLE_EQ(card.logical_height, 0.9 * 307.2);
}

}  // namespace
}  // namespace ql::shot
