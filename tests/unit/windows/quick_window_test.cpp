/*
 * Checks toggling, raising and hiding of the quick and main windows against fakes that log each
 * window call. Tests seed the visible and minimized maps where they need a starting state, call
 * toggle_quick_window, show_main or hide_quick, and compare the log, whose order matters. The
 * calls come from the test's own thread, except in the last test, which makes them from a second
 * thread and then drains the default GLib context.
 */
#include "windows/quick_window.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/main_loop.hpp"
#include "support/app_on_fakes.hpp"

namespace ql {
namespace {

using test::FakeWindows;

class QuickWindowTest : public ::testing::Test {
 protected:
  // Marks the test's thread as the main one, so the calls under test take effect before they
  // return; the last test needs the same mark for its second thread to count as another one.
  QuickWindowTest() { mark_main_thread(); }
  std::string debug_log_text() { return fakes_.debug_log_text(); }

  // Must stay declared before windows_ and app_, which refer into it: members are initialised in
  // order of declaration.
  test::AppOnFakes fakes_;
  FakeWindows& windows_ = fakes_.windows;
  App& app_ = fakes_.app;
};

TEST_F(QuickWindowTest, ToggleBuildsThenHidesThenShowsAndFocuses) {
  toggle_quick_window(app_);
  // Ends the test if nothing was built, since the next line indexes the vector.
  ASSERT_EQ(windows_.built.size(), 1u);
  const WindowSpec& spec = windows_.built[0];
  EXPECT_EQ(spec.title, "速查翻译");
  EXPECT_EQ(spec.page, "index.html");
  EXPECT_EQ(std::make_pair(spec.width, spec.height), std::make_pair(500, 380));
  EXPECT_EQ(std::make_pair(spec.min_width, spec.min_height), std::make_pair(360, 240));
  EXPECT_FALSE(spec.decorations);
  EXPECT_TRUE(spec.always_on_top && spec.skip_taskbar && spec.resizable && spec.visible);
  // The window is visible once created, so the second call hides it and the third shows it; a
  // single create in the log proves that it is reused.
  toggle_quick_window(app_);
  toggle_quick_window(app_);
  EXPECT_EQ(windows_.log, (std::vector<std::string>{"create quick", "hide quick", "show quick",
                                                    "unminimize quick", "focus quick"}));
}

// Mapped but minimised (its own title-bar button): out of sight, so one press brings it back.
TEST_F(QuickWindowTest, AMinimisedQuickWindowCountsAsHidden) {
  windows_.visible = {{"quick", true}};
  windows_.minimized = {{"quick", true}};
  toggle_quick_window(app_);
  EXPECT_EQ(windows_.log,
            (std::vector<std::string>{"show quick", "unminimize quick", "focus quick"}));
  // This press hides only if the first one also cleared the minimised state; otherwise the window
  // would still count as out of sight.
  toggle_quick_window(app_);
  EXPECT_EQ(windows_.log.back(), "hide quick");
}

TEST_F(QuickWindowTest, ShowMainHidesQuickThenRaisesMainInOrder) {
  windows_.visible = {{"main", false}, {"quick", true}};
  show_main(app_);
  EXPECT_EQ(windows_.log, (std::vector<std::string>{"hide quick", "show main", "focus_view main",
                                                    "unminimize main", "focus main"}));
  // Matching from the "] " before the message to the line break after it pins the whole message,
  // not just a part.
  EXPECT_NE(debug_log_text().find("] show_main: 被调用\n"), std::string::npos);
  EXPECT_NE(debug_log_text().find("] show_main: main 窗口已显示并聚焦\n"), std::string::npos);
}

TEST_F(QuickWindowTest, ShowMainWithoutMainWarnsAfterHidingQuick) {
  windows_.visible = {{"quick", true}};
  show_main(app_);
  EXPECT_EQ(windows_.log, (std::vector<std::string>{"hide quick"}));
  EXPECT_NE(debug_log_text().find("show_main: 警告！未找到 label 为 main 的窗口"),
            std::string::npos);
}

TEST_F(QuickWindowTest, HideQuickAnswersNullWithOrWithoutTheWindow) {
  // No window is seeded, so this is the case without one: a null value rather than an error.
  auto answer = hide_quick(app_, "quick");
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->is_null());
  EXPECT_TRUE(windows_.log.empty());
  windows_.visible = {{"quick", true}};
  EXPECT_TRUE(hide_quick(app_, "quick").ok());
  EXPECT_EQ(windows_.log, (std::vector<std::string>{"hide quick"}));
}

// The main page asks for the quick window to go when main gains the focus, but its request
// arrives later; by then a hot key may have shown the quick window again.
TEST_F(QuickWindowTest, HideQuickFromMainIsDroppedWhenQuickWasShownSinceMainWasActive) {
  windows_.visible = {{"main", true}, {"quick", false}};
  windows_.gain_focus("main");
  toggle_quick_window(app_);
  ASSERT_TRUE(windows_.is_visible("quick"));
  // main gained the focus before the toggle showed quick, so its request is dropped, yet it is
  // still answered with null and not with an error.
  EXPECT_TRUE(hide_quick(app_, "main")->is_null());
  EXPECT_TRUE(windows_.is_visible("quick")) << "a request older than the show";

  windows_.gain_focus("main");
  EXPECT_TRUE(hide_quick(app_, "main").ok());
  EXPECT_FALSE(windows_.is_visible("quick")) << "main was active after the show";

  toggle_quick_window(app_);
  // The caller's label decides: main has not gained the focus since this show, the state in which
  // its own request was dropped above.
  EXPECT_TRUE(hide_quick(app_, "quick").ok());
  EXPECT_FALSE(windows_.is_visible("quick")) << "the quick page's own Escape always counts";
}

TEST_F(QuickWindowTest, FromAnotherThreadTheWorkRunsOnTheLoopInOrder) {
  windows_.visible = {{"main", false}};
  std::thread([this] {
    show_main(app_);
    toggle_quick_window(app_);
  }).join();
  // The thread has ended before the loop has run once, so both calls only queued their work and
  // did not wait for it.
  EXPECT_TRUE(windows_.log.empty()) << "nothing runs off the loop";
  // FALSE keeps the iteration from blocking, so the loop ends when nothing is pending.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(windows_.log,
            (std::vector<std::string>{"show main", "focus_view main", "unminimize main",
                                      "focus main", "create quick"}));
}

}  // namespace
}  // namespace ql
