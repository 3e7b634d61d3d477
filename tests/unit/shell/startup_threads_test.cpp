// The pre-creation thread hands each build to the loop; a build it stopped waiting for (a
// loop held up at start) still runs later, from a spec of its own.
#include "shell/startup_threads.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/actions.hpp"
#include "app/window_catalogue.hpp"
#include "core/main_loop.hpp"
#include "support/app_on_fakes.hpp"
#include "support/main_context.hpp"

namespace ql {
namespace {

using std::chrono::milliseconds;

class PrecreateWindows : public ::testing::Test {
 protected:
  PrecreateWindows() { mark_main_thread(); }

  // The thread runs to its end while the loop (this thread) runs nothing: every wait gives
  // up and all three builds are still queued when the thread is gone.
  void run_with_loop_held() {
    const PrecreateTimes times{milliseconds(0), milliseconds(0), milliseconds(1)};
    std::thread([this, times] { precreate_windows(fakes_.app, times); }).join();
  }

  test::AppOnFakes fakes_;
};

TEST_F(PrecreateWindows, BuildsGivenUpOnStillBuildTheirOwnWindowsLater) {
  run_with_loop_held();
  EXPECT_TRUE(fakes_.windows.built.empty());

  test::pump_ready();
  std::vector<std::string> labels, titles, expected_labels, expected_titles;
  for (const WindowSpec& spec : fakes_.windows.built) {
    labels.push_back(spec.label);
    titles.push_back(spec.title);
    EXPECT_FALSE(spec.visible) << spec.label;
  }
  for (const WindowSpec& spec : precreated_window_specs()) {
    expected_labels.push_back(spec.label);
    expected_titles.push_back(spec.title);
  }
  EXPECT_EQ(labels, expected_labels);
  EXPECT_EQ(titles, expected_titles);
}

TEST_F(PrecreateWindows, AWindowBuiltMeanwhileIsLeftAlone) {
  run_with_loop_held();
  ASSERT_TRUE(fakes_.windows.create(quick_window_spec(true)));

  test::pump_ready();
  EXPECT_EQ(fakes_.windows.log,
            (std::vector<std::string>{"create quick", "create float_menu", "create inplace"}));
  EXPECT_TRUE(fakes_.windows.is_visible(kQuickWindow));
}

// The ball's web view waits for the main page: built while the shared web process was still
// starting, it held the loop (and the main page's load) up to half a second.
TEST(StartupShowThread, BringsTheBallUpOnlyOnceTheMainPageHasLoaded) {
  mark_main_thread();
  test::AppOnFakes fakes;
  fakes.windows.hold_main_page = true;
  std::vector<std::string> actions;  // only touched on this thread (the loop's)
  for (const char* name : {kToggleFloatWindowAction, kShowMainAction}) {
    ASSERT_TRUE(fakes.app.commands().add_action(name, [&actions, name](App&) {
      run_or_queue_on_main([&actions, name] { actions.push_back(name); });
    }));
  }
  bool done = false;
  std::thread show([&] {
    startup_show_thread(fakes.app);
    run_or_queue_on_main([&done] { done = true; });
  });
  // Well past the show delay, with the loop running: nothing is built or shown yet.
  const auto later = std::chrono::steady_clock::now() + milliseconds(400);
  test::pump_until([later] { return std::chrono::steady_clock::now() > later; });
  EXPECT_TRUE(actions.empty());

  fakes.windows.main_page_loaded.open();
  EXPECT_TRUE(test::pump_until([&] { return done; }));
  show.join();
  EXPECT_EQ(actions, (std::vector<std::string>{kToggleFloatWindowAction, kShowMainAction}));
}

}  // namespace
}  // namespace ql
