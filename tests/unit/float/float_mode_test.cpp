/*
 * Checks switching the float window between ball and panel, and the dock report its page reads,
 * against a faked desktop. A test places the window by writing its frame, calls set_float_mode or
 * get_float_dock_info, then compares the logged window calls, the float_panel_mode flag or the
 * returned JSON. The last test exercises the clamping helper alone, with plain rectangles.
 */
#include "float/float_mode.hpp"

#include <gtest/gtest.h>

#include "core/main_loop.hpp"
#include "float/float_geometry.hpp"
#include "monitors.hpp"
#include "support/app_on_fakes.hpp"

namespace ql {
namespace {

using platform::Monitor;
using test::monitor_at;

class FloatModeTest : public ::testing::Test {
 protected:
  FloatModeTest() {
    mark_main_thread();
    // The 40 pixel panels make the work areas end at 1040 and 984, so a test can tell the work
    // area from the full monitor.
    desktop_.screen_fake.monitor_list = {monitor_at(0, 0, 1920, 1080, true, 40),
                                         monitor_at(1920, 0, 1280, 1024, false, 40)};
  }
  // Writes the fake's maps directly instead of creating a window, so the log stays empty until the
  // code under test acts.
  void with_window(WindowFrame frame) {
    windows_.visible["float"] = true;
    windows_.frames["float"] = frame;
  }

  // Must stay first: the three references below bind to its members.
  test::AppOnFakes fakes_;
  test::FakeWindows& windows_ = fakes_.windows;
  platform::fake::FakeDesktop& desktop_ = fakes_.desktop;
  App& app_ = fakes_.app;
};

// A ball size is held to 64..144 and defaults to 96, so 200 gives 144 and 10 gives 64. The panel
// ignores the size it is given. The mode is case-sensitive: "Panel" is handled as a ball.
TEST_F(FloatModeTest, BallSizesAreClampedAndThePanelIsFixed) {
  struct Case {
    const char* mode;
    std::optional<double> size;
    const char* resize;
    bool panel;
  } cases[] = {
      {"ball", 200, "resize float 144x144", false},
      {"ball", 10, "resize float 64x64", false},
      {"ball", std::nullopt, "resize float 96x96", false},
      {"ball", 100, "resize float 100x100", false},
      {"panel", 64, "resize float 340x400", true},
      {"Panel", std::nullopt, "resize float 96x96", false},
  };
  for (const Case& c : cases) {
    // From 500,500 even the 340x400 panel ends at 840,900, well inside the monitor, so one resize
    // and no move is expected.
    with_window({500, 500, 96, 96, 1.0});
    windows_.log.clear();
    // Starts from the opposite value, so the check below passes only if the call wrote the flag.
    app_.state().float_panel_mode = !c.panel;
    auto result = set_float_mode(app_, c.mode, c.size);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result.value().is_null());
    EXPECT_EQ(windows_.log, (std::vector<std::string>{c.resize})) << c.mode;
    EXPECT_EQ(app_.state().float_panel_mode.load(), c.panel) << c.mode;
  }
}

TEST_F(FloatModeTest, APanelOpenedAtTheCornerIsPulledOntoItsMonitor) {
  // The limits are the monitor's full area, not its work area: x becomes 1920 - 340 = 1580 and y
  // 1080 - 400 = 680, where the work area would give 640.
  with_window({1841, 1000, 96, 96, 1.0});
  ASSERT_TRUE(set_float_mode(app_, "panel", std::nullopt));
  EXPECT_EQ(windows_.log,
            (std::vector<std::string>{"resize float 340x400", "move float 1580,680"}));
  // On the second monitor, against its own edges.
  with_window({3150, 900, 96, 96, 1.0});
  windows_.log.clear();
  ASSERT_TRUE(set_float_mode(app_, "panel", std::nullopt));
  EXPECT_EQ(windows_.log,
            (std::vector<std::string>{"resize float 340x400", "move float 2860,624"}));
}

TEST_F(FloatModeTest, WithoutTheWindowOnlyTheFlagChanges) {
  ASSERT_TRUE(set_float_mode(app_, "panel", 96));
  EXPECT_TRUE(app_.state().float_panel_mode.load());
  ASSERT_TRUE(set_float_mode(app_, "ball", 96));
  EXPECT_FALSE(app_.state().float_panel_mode.load());
  EXPECT_TRUE(windows_.log.empty());
}

TEST_F(FloatModeTest, DockInfoReportsWindowMonitorWorkAreaAndPointer) {
  with_window({1841, 810, 96, 96, 1.0});
  desktop_.screen_fake.pointer_state = platform::PointerState{1000, 20, true, false, false};
  auto info = get_float_dock_info(app_);
  ASSERT_TRUE(info);
  // Compared as text, so key order and the "1.0" form of the scale count too.
  EXPECT_EQ(to_page_json(info.value()),
            R"({"x":1841,"y":810,"width":96,"height":96,"sf":1.0,"mL":0,"mT":0,"mR":1920,)"
            R"("mB":1080,"wL":0,"wT":0,"wR":1920,"wB":1040,"cx":1000,"cy":20,)"
            R"("cursorInWindow":false,"mouseDown":true})");
}

// The margin is 6 times the scale and its last pixel counts as inside. The window spans 100 to
// 200, so at scale 1 the limits are 94 and 206; at 1.5 the margin is 9, and 209 is in while 210 is
// out.
TEST_F(FloatModeTest, CursorCountsWithinSixScaledPixelsOfTheWindow) {
  struct Case {
    double scale;
    int cx, cy;
    bool inside;
  } cases[] = {
      {1.0, 206, 150, true}, {1.0, 207, 150, false}, {1.0, 94, 150, true},  {1.0, 93, 150, false},
      {1.5, 209, 150, true}, {1.5, 210, 150, false}, {1.0, 150, 206, true}, {1.0, 150, 207, false},
  };
  for (const Case& c : cases) {
    with_window({100, 100, 100, 100, c.scale});
    desktop_.screen_fake.pointer_state = platform::PointerState{c.cx, c.cy, false, false, false};
    auto info = get_float_dock_info(app_);
    ASSERT_TRUE(info);
    EXPECT_EQ(info.value()["cursorInWindow"].get<bool>(), c.inside) << c.cx << "," << c.cy;
  }
}

TEST_F(FloatModeTest, DockInfoRefusals) {
  auto none = get_float_dock_info(app_);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "no float window");
  with_window({100, 100, 96, 96, 1.0});
  // The window now exists, so the refusal comes from the empty monitor list.
  desktop_.screen_fake.monitor_list.clear();
  auto no_monitor = get_float_dock_info(app_);
  ASSERT_FALSE(no_monitor);
  EXPECT_EQ(no_monitor.error().message, "no monitor");
}

TEST_F(FloatModeTest, AWindowOffEveryMonitorUsesThePrimaryAndAMissingPointerReadsAsOrigin) {
  with_window({-5000, -5000, 96, 96, 1.0});
  auto info = get_float_dock_info(app_);
  ASSERT_TRUE(info);
  EXPECT_EQ(info.value()["mR"], 1920);
  EXPECT_EQ(info.value()["cx"], 0);
  EXPECT_EQ(info.value()["mouseDown"], false);
}

// An oversized window cannot fit: 300 - 500 would put it at -200, so the left and top limits win
// and it lands on 0,0.
TEST(FloatGeometry, KeepInsideNeverPassesTheLeftOrTopEdge) {
  EXPECT_EQ(keep_inside({10, 10, 500, 500}, {0, 0, 300, 300}), (Point{0, 0}));
  EXPECT_EQ(keep_inside({-50, -50, 96, 96}, {0, 0, 300, 300}), (Point{0, 0}));
  EXPECT_EQ(keep_inside({100, 100, 96, 96}, {0, 0, 300, 300}), (Point{100, 100}));
}

}  // namespace
}  // namespace ql
