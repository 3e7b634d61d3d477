/*
 * Runs the capture of selected text against a fake desktop and fake windows, and checks which
 * window receives which event. Most tests set a selection and a clipboard text, start the capture,
 * run the main loop and compare the list of events sent. The later ones start it through a
 * CaptureGate, which drops a trigger while an earlier capture still runs, and check that busy
 * pools do not delay it.
 */
#include "clipboard/capture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/actions.hpp"
#include "clipboard/text_routes.hpp"
#include "core/main_loop.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "support/app_on_fakes.hpp"
#include "support/main_context.hpp"
#include "support/pool_gate.hpp"

namespace ql {
namespace {

using Sent = test::FakeWindows::Sent;

// Starts with both windows known but hidden, so main is the target unless a test changes that.
// Events pile up in windows_.sent over several captures of one test, so a test that expects a
// second list has to clear it first.
class CaptureTest : public ::testing::Test {
 protected:
  CaptureTest() {
    mark_main_thread();
    EXPECT_TRUE(
        app_.commands()
            .add_action(kShowMainAction, [this](App&) { windows_.log.push_back("show_main"); })
            .ok());
    windows_.visible = {{"main", false}, {"float", false}};
  }

  // What a capture sent, after the loop ran what it queued.
  std::vector<Sent> capture(std::optional<std::string> selected,
                            std::optional<std::string> clipboard) {
    desktop_.selected_text = std::move(selected);
    desktop_.clipboard_fake.text = std::move(clipboard);
    capture_selected_text(app_);
    test::pump_ready();
    return windows_.sent;
  }

  // Has to stay the first member: the references below bind to parts of it, and members are
  // initialised in the order they are declared.
  test::AppOnFakes fakes_;
  test::FakeWindows& windows_ = fakes_.windows;
  platform::fake::FakeDesktop& desktop_ = fakes_.desktop;
  App& app_ = fakes_.app;
};

// The whole list expected, so comparing with it also shows that no second event went out.
std::vector<Sent> to_main(const std::string& text) {
  return {{"main", "translate-text", json(text)}};
}

TEST_F(CaptureTest, SendsTheTrimmedSelectionToMainAfterShowingIt) {
  EXPECT_EQ(capture("  selected words\n", "clip"), to_main("selected words"));
  EXPECT_EQ(windows_.log, (std::vector<std::string>{"show_main"}));
}

// Falling back reads the clipboard without writing to it: the change count stays 0 and no text is
// marked as written by the program.
TEST_F(CaptureTest, NothingSelectedTakesTheClipboardTextAndLeavesTheClipboard) {
  EXPECT_EQ(capture(std::nullopt, "abc"), to_main("abc"));
  EXPECT_EQ(desktop_.clipboard_fake.text, "abc");
  EXPECT_EQ(desktop_.clipboard_fake.changes, 0u);
  EXPECT_EQ(*app_.state().self_written_clip.get(), "");
}

TEST_F(CaptureTest, AnEmptySelectionCountsAsNone) {
  EXPECT_EQ(capture("", "abc"), to_main("abc"));
}

// White space is a selection, unlike the empty string in the test above. It trims to nothing, so
// the clipboard's "abc" is not used and main is not shown.
TEST_F(CaptureTest, BlankSelectionSendsNothingAndDoesNotFallBack) {
  EXPECT_TRUE(capture(" \n\t ", "abc").empty());
  EXPECT_TRUE(windows_.log.empty());
}

TEST_F(CaptureTest, NoTextAnywhereSendsNothing) {
  EXPECT_TRUE(capture(std::nullopt, std::nullopt).empty());
}

// 3000 Chinese characters are 9000 bytes and still pass, so the limit of 5000 counts characters,
// not bytes. One more than 5000 sends nothing at all; the text is not cut to fit.
TEST_F(CaptureTest, LengthLimitInScalarValues) {
  std::string five_thousand(5000, 'x'), chinese;
  for (int i = 0; i < 3000; ++i) chinese += "中";
  EXPECT_EQ(capture(five_thousand, std::nullopt), to_main(five_thousand));
  windows_.sent.clear();
  EXPECT_TRUE(capture(five_thousand + "y", std::nullopt).empty());
  EXPECT_EQ(capture(chinese, std::nullopt), to_main(chinese));
}

TEST_F(CaptureTest, InvalidUtf8IsRepaired) {
  // E9 opens a three-byte sequence that the text ends before completing, so it becomes U+FFFD, the
  // bytes EF BF BD.
  EXPECT_EQ(capture("caf\xE9", std::nullopt), to_main("caf\xEF\xBF\xBD"));
}

TEST_F(CaptureTest, FloatPanelVisibleTakesTheTextAndMainStaysAsItIs) {
  app_.state().float_panel_mode = true;
  windows_.visible["float"] = true;
  EXPECT_EQ(capture("words", std::nullopt),
            (std::vector<Sent>{{"float", "float-translate-text", json("words")}}));
  EXPECT_TRUE(windows_.log.empty());
}

// The panel is the target when its mode is on and its window is visible. Each condition is taken
// away in turn here, and a window that does not exist counts as hidden.
TEST_F(CaptureTest, FloatPanelModeWithTheWindowHiddenOrMissingGoesToMain) {
  app_.state().float_panel_mode = true;
  EXPECT_EQ(capture("words", std::nullopt), to_main("words"));
  windows_.visible.erase("float");
  EXPECT_EQ(event_target_window(app_), "main");
  windows_.visible["float"] = true;
  app_.state().float_panel_mode = false;
  EXPECT_EQ(event_target_window(app_), "main");
}

TEST_F(CaptureTest, NoDisplaySendsNothing) {
  desktop_.selection_reachable = false;
  EXPECT_TRUE(capture("words", "clip").empty());
}

// Recognitions hold every worker of the blocking pool for seconds; the key press is read and
// its text sent all the same.
TEST_F(CaptureTest, AKeyPressIsReadWhileRecognitionsHoldTheirPool) {
  test::PoolGate recognitions(app_.blocking());
  // The second pool is held as well, so the capture has to get its text through without a free
  // worker in either.
  test::PoolGate translations(app_.tasks());
  desktop_.selected_text = "words";
  CaptureGate gate;
  start_capture(app_, gate);
  ASSERT_TRUE(test::pump_until([&] { return !windows_.sent.empty(); }));
  EXPECT_EQ(windows_.sent, to_main("words"));
}

TEST(CaptureGate, ASecondTriggerWhileOneRunsIsDroppedAndTheNextAfterItRuns) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> runs{0};
  {
    // Two workers, so that a second task could run beside the first. With a single one it would
    // merely wait its turn, and the test could not tell a refusal from a queue. The promise and
    // the counter are declared outside this block because the tasks refer to them and must not
    // outlive them.
    TaskPool pool(2, "capture-test");
    CaptureGate gate;
    ASSERT_TRUE(gate.try_start(pool, [&] {
      released.wait();
      ++runs;
    }));
    // Adds 100 so that a run which should have been dropped cannot be mistaken for one of the two
    // counted at the end.
    EXPECT_FALSE(gate.try_start(pool, [&] { runs += 100; }));
    release.set_value();
    // Once the first has ended a new trigger runs (bounded: a broken gate fails, not hangs).
    bool started = false;
    // Releasing the first task does not end it at once, so the gate may refuse for a moment
    // longer. It is asked up to 10000 times, 1 ms apart, which makes about ten seconds.
    for (int i = 0; i < 10000 && !started; ++i) {
      started = gate.try_start(pool, [&] { ++runs; });
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(started);
    for (int i = 0; i < 10000 && runs.load() < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(runs.load(), 2);  // the dropped trigger never ran
}

}  // namespace
}  // namespace ql
