// Hot keys and tray clicks name the actions the features carry out; the start-up's hand-over
// to a running instance goes through the window system.
#include "shell/desktop_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/single_instance.hpp"
#include "support/app_on_fakes.hpp"

namespace ql {
namespace {

// Registers a recording handler for each action, so a test reads from ran_ which actions were run
// and in what order, with none of the real features behind them.
class DesktopEvents : public ::testing::Test {
 protected:
  DesktopEvents() {
    for (const char* action : {kShowMainAction, kToggleQuickWindowAction, kToggleFloatWindowAction,
                               kCaptureTextAction, kStartScreenshotAction, kShowFloatMenuAction}) {
      EXPECT_TRUE(
          app_.commands().add_action(action, [this, action](App&) { ran_.push_back(action); }));
    }
  }

  static Shortcut key(const char* text) { return parse_shortcut(text).value(); }

  test::AppOnFakes fakes_;
  // Refers into fakes_, so fakes_ has to be declared first. The constructor's handlers capture
  // this and write to ran_, which exists by the time they are registered.
  App& app_ = fakes_.app;
  platform::fake::FakeDesktop& desktop_ = fakes_.desktop;
  std::vector<std::string> ran_;
};

// Six calls leave four entries: the release of alt+q and the unbound ctrl+q add nothing, while
// ALT+F counts as alt+f because parsing ignores case.
TEST_F(DesktopEvents, EachHotKeyRunsItsActionOnPressOnly) {
  on_hotkey(app_, key("alt+q"), true);
  on_hotkey(app_, key("alt+q"), false);
  on_hotkey(app_, key("ALT+F"), true);
  on_hotkey(app_, key("alt+x"), true);
  on_hotkey(app_, key("alt+d"), true);
  on_hotkey(app_, key("ctrl+q"), true);  // not one of ours
  EXPECT_EQ(ran_, (std::vector<std::string>{"toggle_quick_window", "toggle_float_window",
                                            "capture_text_thread", "start_screenshot"}));
}

// The last argument is true on release. The left press and the middle release add nothing, so four
// events run two actions.
TEST_F(DesktopEvents, TrayReleasesShowTheMainWindowOrTheQuickMenu) {
  on_tray_icon_event(app_, TrayButtonKind::left, false);
  on_tray_icon_event(app_, TrayButtonKind::left, true);
  on_tray_icon_event(app_, TrayButtonKind::right, true);
  on_tray_icon_event(app_, TrayButtonKind::middle, true);
  EXPECT_EQ(ran_, (std::vector<std::string>{"show_main", "show_float_menu"}));
}

TEST_F(DesktopEvents, TheBindingsAreTheFourHotKeysInTheirOrder) {
  std::vector<std::string> keys;
  for (const HotkeyBinding& binding : kHotkeys) {
    ASSERT_TRUE(parse_shortcut(binding.shortcut)) << binding.shortcut;
    keys.emplace_back(binding.shortcut);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"alt+q", "alt+f", "alt+x", "alt+d"}));
}

// The title must match in full: a longer title that begins with the configured one and another
// that shares only a word are both passed over. The exact title is then appended behind them, so
// the search must look beyond the first window.
TEST_F(DesktopEvents, ASecondStartHandsOverOnlyToAWindowOfTheMainTitle) {
  AppConfig config;
  config.main_window.title = "岚栖 Quorlin";
  auto& windows = desktop_.window_system_fake;
  EXPECT_FALSE(try_bring_existing_instance(config, windows));
  windows.running_titles = {"岚栖 Quorlin - other", "Quorlin tray icon"};
  EXPECT_FALSE(try_bring_existing_instance(config, windows));
  windows.running_titles.push_back("岚栖 Quorlin");
  EXPECT_TRUE(try_bring_existing_instance(config, windows));
}

}  // namespace
}  // namespace ql
