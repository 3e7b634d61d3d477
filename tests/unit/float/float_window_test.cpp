/*
 * Checks the float window's life: where it is first placed, how toggle, open and close act on it,
 * and the watchdog that follows a build or an open. Each toggle or open raises float_epoch, and a
 * running watchdog stops once the epoch is no longer its own. The fixture replaces threads and
 * sleeping, so a whole watchdog run finishes inside the call that started it. Results are read
 * from the fake's window log, the recorded sleeps and the debug log.
 */
#include "float/float_window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window_catalogue.hpp"
#include "core/main_loop.hpp"
#include "float/float_geometry.hpp"
#include "monitors.hpp"
#include "support/app_on_fakes.hpp"

namespace ql {
namespace {

using platform::Monitor;
using test::monitor_at;

// Background work runs inline; each sleep of the watchdog runs the test's next step first.
class FloatWindowTest : public ::testing::Test {
 protected:
  FloatWindowTest() {
    mark_main_thread();
    desktop_.screen_fake.monitor_list = {monitor_at(0, 0, 1920, 1080, true)};
    // Running the work at once means the watchdog has already ended when toggle_float_window
    // returns, so tests need no waiting.
    threads_.start = [](std::function<void()> work) { work(); };
    // The delay is recorded before the hook runs, so the hook receives a check number that starts
    // at 1. A test uses it to change the window between two checks.
    threads_.sleep = [this](std::chrono::milliseconds delay) {
      slept_.push_back(static_cast<int>(delay.count()));
      if (between_checks_) between_checks_(slept_.size());
    };
  }
  std::string log_text() { return fakes_.debug_log_text(); }
  bool logged(const std::string& line) {
    // The bracket before and the newline after make this match a complete message, not a part of a
    // longer one.
    return log_text().find("] " + line + "\n") != std::string::npos;
  }

  test::AppOnFakes fakes_;
  test::FakeWindows& windows_ = fakes_.windows;
  platform::fake::FakeDesktop& desktop_ = fakes_.desktop;
  App& app_ = fakes_.app;
  // Passed to each call that may start a watchdog; some tests replace sleep with a no-op when the
  // delays don't matter.
  FloatThreads threads_;
  std::vector<int> slept_;
  std::function<void(std::size_t)> between_checks_;
};

// On a wide monitor x is 160 left of the right edge: 1920 - 160 = 1760. On the 400 wide one a
// quarter of the width is used instead, giving 300 rather than 240. In these cases y is three
// quarters of the height, as 1080 gives 810. Without a primary monitor the answer is 800,400, even
// if another monitor is listed.
TEST(FloatPosition, DefaultCornerOfThePrimaryMonitor) {
  struct Case {
    std::vector<Monitor> monitors;
    Point expected;
  } cases[] = {
      {{monitor_at(0, 0, 1920, 1080, true)}, {1760, 810}},
      {{monitor_at(0, 0, 1920, 1080, false), monitor_at(1920, 0, 1280, 1024, true)}, {3040, 768}},
      {{monitor_at(0, 0, 400, 300, true)}, {300, 225}},
      {{monitor_at(-1366, 0, 1366, 768, true)}, {-160, 576}},
      {{monitor_at(0, 0, 1920, 1080, false)}, {800, 400}},
      {{}, {800, 400}},
  };
  for (const Case& c : cases) EXPECT_EQ(default_float_position(c.monitors), c.expected);
}

TEST_F(FloatWindowTest, FirstToggleBuildsTheBallAtTheCornerBeforeShowingIt) {
  toggle_float_window(app_, threads_);
  ASSERT_EQ(windows_.built.size(), 1u);
  const WindowSpec& spec = windows_.built[0];
  EXPECT_EQ(spec.label, "float");
  EXPECT_EQ(spec.page, "float.html");
  EXPECT_EQ(spec.title, "岚栖小浮窗");
  EXPECT_EQ(std::make_pair(spec.width, spec.height), std::make_pair(96, 96));
  EXPECT_EQ(std::make_pair(spec.min_width, spec.min_height), std::make_pair(0, 0));
  EXPECT_FALSE(spec.decorations || spec.resizable);
  EXPECT_TRUE(spec.transparent && spec.always_on_top && spec.skip_taskbar && spec.outline &&
              spec.native_intake);
  EXPECT_FALSE(spec.focused);
  // Built unmapped at its place, then shown: it never appears anywhere else first.
  EXPECT_FALSE(spec.visible);
  EXPECT_EQ(spec.x, 1760);
  EXPECT_EQ(spec.y, 810);
  // One focus_view belongs to the first showing and the other five to the watchdog's checks, one
  // after each sleep below.
  EXPECT_EQ(windows_.log,
            (std::vector<std::string>{"create float", "move float 1760,810", "show float",
                                      "focus_view float", "focus_view float", "focus_view float",
                                      "focus_view float", "focus_view float", "focus_view float"}));
  // Five checks spread over four seconds, close together at first.
  EXPECT_EQ(slept_, (std::vector<int>{250, 250, 500, 1000, 2000}));
  EXPECT_EQ(app_.state().float_epoch.load(), 1u);
  for (const char* line :
       {"float: toggle 无窗口 → 创建", "float: 初始位置 x=1760, y=810",
        "float: 窗口创建完成，看门狗启动", "float: 看门狗启动 (epoch=1)", "float: 看门狗结束"})
    EXPECT_TRUE(logged(line)) << line;
}

TEST_F(FloatWindowTest, TogglesHideAndShowInPlaceWithoutAWatchdog) {
  toggle_float_window(app_, threads_);
  // Set by hand so that the next toggle, which hides the window, can be seen to reset it.
  app_.state().float_panel_mode = true;
  windows_.log.clear();
  slept_.clear();
  toggle_float_window(app_, threads_);
  EXPECT_FALSE(windows_.is_visible("float"));
  EXPECT_FALSE(app_.state().float_panel_mode.load());
  toggle_float_window(app_, threads_);
  EXPECT_EQ(windows_.log,
            (std::vector<std::string>{"hide float", "show float", "focus_view float"}));
  EXPECT_TRUE(slept_.empty());
  // All three toggles raise the epoch, including the two that start no watchdog; that is how a
  // toggle cancels one still running.
  EXPECT_EQ(app_.state().float_epoch.load(), 3u);
  EXPECT_TRUE(logged("float: toggle 已存在窗口 visible=true"));
  EXPECT_TRUE(logged("float: toggle 已存在窗口 visible=false"));
}

// close_float hides the window but leaves the epoch alone, so the watchdog still counts as current
// and shows the window again at its next check. Hiding through a toggle ends the watchdog instead.
TEST_F(FloatWindowTest, WatchdogShowsAWindowHiddenByCloseFloatAndNeverRaisesIt) {
  between_checks_ = [this](std::size_t check) {
    if (check == 2) {
      ASSERT_TRUE(close_float(app_));
    }
  };
  toggle_float_window(app_, threads_);
  EXPECT_TRUE(windows_.is_visible("float"));
  EXPECT_TRUE(logged("float: 看门狗恢复窗口可见性"));
  EXPECT_TRUE(logged("float: 看门狗结束"));
  // Raising (focus) would take the activation from main; only the view gets the focus.
  for (const std::string& entry : windows_.log) EXPECT_NE(entry, "focus float");
}

TEST_F(FloatWindowTest, AToggleSoonAfterTheBuildEndsItsWatchdog) {
  between_checks_ = [this](std::size_t check) {
    // The nested toggle finds the window visible, so it hides it and raises the epoch to 2. The
    // watchdog, started with 1, stops after this first sleep and must not bring the window back.
    if (check == 1) toggle_float_window(app_, threads_);
  };
  toggle_float_window(app_, threads_);
  EXPECT_FALSE(windows_.is_visible("float"));
  EXPECT_EQ(slept_.size(), 1u);
  EXPECT_TRUE(logged("float: 看门狗退出（epoch 变化）"));
  EXPECT_FALSE(logged("float: 看门狗恢复窗口可见性"));
}

TEST_F(FloatWindowTest, WatchdogEndsWhenTheWindowIsGone) {
  // In the fake a window exists while it has an entry in this map; erasing the entry removes it,
  // whereas false would only hide it.
  between_checks_ = [this](std::size_t) { windows_.visible.erase("float"); };
  toggle_float_window(app_, threads_);
  EXPECT_TRUE(logged("float: 看门狗退出（窗口不存在）"));
}

TEST_F(FloatWindowTest, ASecondBuildIsRefusedAndOnlyLogged) {
  threads_.sleep = [](std::chrono::milliseconds) {};
  // Called directly with its own epoch argument, bypassing the toggle, which would have hidden the
  // existing window instead of building a second one.
  create_float_window(app_, 1, threads_);
  create_float_window(app_, 2, threads_);
  EXPECT_EQ(windows_.built.size(), 1u);
  EXPECT_TRUE(logged("float 窗口创建失败: a window labelled float exists already"));
}

// The window goes to the default corner first, then is pulled in by its current size: 1760 + 340
// passes the right edge, so x becomes 1920 - 340 = 1580, and y becomes 1080 - 400 = 680. Only the
// frame is changed here, not float_panel_mode.
TEST_F(FloatWindowTest, OpenFloatBringsThePanelBackInsideItsMonitor) {
  threads_.sleep = [](std::chrono::milliseconds) {};
  toggle_float_window(app_, threads_);
  windows_.frames["float"] = {100, 100, 340, 400, 1.0};  // an open panel
  windows_.hide("float");
  windows_.log.clear();
  ASSERT_TRUE(open_float(app_, threads_));
  EXPECT_EQ(windows_.log, (std::vector<std::string>{
                              "move float 1760,810", "move float 1580,680", "focus_view float",
                              "show float", "focus_view float", "focus_view float",
                              "focus_view float", "focus_view float", "focus_view float"}));
  // One from the toggle that built the window and one from open_float.
  EXPECT_EQ(app_.state().float_epoch.load(), 2u);
  EXPECT_TRUE(logged("float: open 命令已恢复到主屏可见区域"));
}

TEST_F(FloatWindowTest, OpenFloatWithoutAWindowBuildsIt) {
  threads_.sleep = [](std::chrono::milliseconds) {};
  ASSERT_TRUE(open_float(app_, threads_));
  EXPECT_EQ(windows_.built.size(), 1u);
  EXPECT_TRUE(close_float(app_));
  EXPECT_FALSE(windows_.is_visible("float"));
  // Opening raised the epoch once; closing did not.
  EXPECT_EQ(app_.state().float_epoch.load(), 1u);
}

// Closing is idempotent: with nothing to close it still succeeds with null and makes no window
// call.
TEST_F(FloatWindowTest, CloseFloatWithoutAWindowResolves) {
  auto result = close_float(app_);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result.value().is_null());
  EXPECT_TRUE(windows_.log.empty());
}

}  // namespace
}  // namespace ql
