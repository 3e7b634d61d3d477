/*
 * Checks the tray and float menu: where it opens, how it is built and shown, and what each of its
 * entries does. Placement is tested first as plain arithmetic, through place_menu for the position
 * and menu_monitor for the limits. The fixture tests then run show_float_menu and
 * float_menu_action on an App with fake windows. Actions outside the menu write to the same log as
 * the window calls, so one list shows the order of both.
 */
#include "menu/float_menu.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/actions.hpp"
#include "app/app_state.hpp"
#include "app/window_catalogue.hpp"
#include "core/clock.hpp"
#include "core/main_loop.hpp"
#include "menu/menu_placement.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "shell/desktop_events.hpp"
#include "support/fake_windows.hpp"
#include "support/temp_dir.hpp"
#include "windows/quick_window.hpp"

namespace ql {
namespace {

using platform::Monitor;
using platform::ScreenRect;

// One row of the placement table: the pointer, the monitor whose edges apply, the scale, and the
// expected top-left corner of the menu. The text in what is printed when the row fails.
struct PlaceCase {
  const char* what;
  int cx, cy;
  ScreenRect monitor;
  double scale;
  MenuPoint expected;
};

// Its right and bottom limits at scale 1 are 1912 and 1072, after the 8 pixel margin.
const ScreenRect kFullHd{0, 0, 1920, 1080};

// Menu 252 x 280 at scale 1; the pointer 10 px inside the corner nearest to it, 8 px margin.
const PlaceCase kPlaceCases[] = {
    {"right of and below the pointer", 500, 400, kFullHd, 1.0, {490, 390}},
    {"bottom-right corner flips both ways", 1910, 1070, kFullHd, 1.0, {1668, 800}},
    {"only the right edge flips", 1800, 300, kFullHd, 1.0, {1558, 290}},
    {"only the bottom edge flips", 300, 1000, kFullHd, 1.0, {290, 730}},
    {"ends exactly at the margin: no flip", 1670, 802, kFullHd, 1.0, {1660, 792}},
    {"one pixel further: flipped", 1671, 803, kFullHd, 1.0, {1429, 533}},
    {"top-left: kept at the margin, pointer outside", 3, 4, kFullHd, 1.0, {8, 8}},
    {"scale 1.5: offset 15, margin 12", 100, 100, kFullHd, 1.5, {85, 85}},
    {"scale 1.5 flips with its own size", 1900, 1060, kFullHd, 1.5, {1537, 655}},
    {"scale 1.25: offset 12 (12.5 cut), margin 10", 5, 500, kFullHd, 1.25, {10, 488}},
    {"second monitor: its left and top margins", 1925, 5, {1920, 0, 1280, 1024}, 1.0, {1928, 8}},
    {"limits of the given monitor, not of the pointer's", 2500, 500, kFullHd, 1.0, {2258, 490}},
};

class MenuPlacement : public ::testing::TestWithParam<PlaceCase> {};

// With the pointer at x 1910 the menu would start at 1900 and end at 2152, past 1912, so it flips
// to 1910 + 10 - 252 = 1668. Ending on 1912 exactly still fits: pointer 1670 gives 1660 + 252.
// Size, offset and margin all grow with the scale. After that only the left and top margins are
// enforced, so a pointer at 2500 gives 2258, beyond the given monitor.
TEST_P(MenuPlacement, OpensAtThePointerAndFlipsAtTheEdges) {
  const PlaceCase& c = GetParam();
  EXPECT_EQ(place_menu(c.cx, c.cy, c.monitor, c.scale), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, MenuPlacement, ::testing::ValuesIn(kPlaceCases));

// The frames have no size, so the window's position alone picks the monitor. A window off every
// monitor, or no window, falls back to the primary.
TEST(MenuMonitor, TheWindowsOwnMonitorThenThePrimaryThenAFullHdScreen) {
  const std::vector<Monitor> two = {{"left", {0, 0, 1920, 1080}, 1, false},
                                    {"right", {1920, 0, 2560, 1440}, 1, true}};
  EXPECT_EQ(menu_monitor(two, WindowFrame{100, 100, 0, 0, 1}), two[0].area);
  EXPECT_EQ(menu_monitor(two, WindowFrame{2000, 30, 0, 0, 1}), two[1].area);
  EXPECT_EQ(menu_monitor(two, WindowFrame{-500, 30, 0, 0, 1}), two[1].area) << "off every monitor";
  EXPECT_EQ(menu_monitor(two, std::nullopt), two[1].area);
  // A single monitor that isn't marked primary is not used as a fallback; the fixed 1920x1080 area
  // is, not 1280x800.
  EXPECT_EQ(menu_monitor({{"only", {0, 0, 1280, 800}, 1, false}}, std::nullopt),
            (ScreenRect{0, 0, 1920, 1080}));
  EXPECT_EQ(menu_monitor({}, WindowFrame{5, 5, 0, 0, 1}), (ScreenRect{0, 0, 1920, 1080}));
}

// An App on fakes with the window actions and the menu wired, and the other actions the menu
// starts recorded by name.
class FloatMenuTest : public ::testing::Test {
 protected:
  FloatMenuTest() {
    mark_main_thread();
    EXPECT_TRUE(add_window_commands(app_.commands()));
    EXPECT_TRUE(add_menu_commands(app_.commands()));
    for (const char* name : {kStartScreenshotAction, kToggleFloatWindowAction}) {
      EXPECT_TRUE(app_.commands().add_action(
          name, [this, name](App&) { windows_.log.push_back(std::string("action ") + name); }));
    }
    desktop_.screen_fake.monitor_list = {{"first", {0, 0, 1920, 1080}, 1, true},
                                         {"second", {1920, 0, 1920, 1080}, 1, false}};
    // Near the bottom-right corner of the first monitor, so a menu at scale 1 flips both ways and
    // lands on 1668,800.
    desktop_.screen_fake.pointer_state = platform::PointerState{1910, 1070};
  }

  // The order of these members matters: TMPDIR is set from the directory's path, and app_ comes
  // last because it is built from the members above it. Its exit callback only records the code,
  // so quitting leaves the test process running.
  test::TempDir tmp_;
  test::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().c_str()};
  AppConfig config_;
  test::FakeWindows windows_;
  platform::fake::FakeDesktop desktop_;
  std::vector<int> exits_;
  App app_{config_, nullptr, windows_, desktop_, [this](int code) { exits_.push_back(code); }};
};

TEST_F(FloatMenuTest, BuildsAMissingMenuThenPlacesShowsFocusesAndTellsItsPage) {
  // Taken before the call, so the stored opening time can't be earlier; it may be equal within the
  // same millisecond.
  const std::uint64_t before = now_ms();
  ASSERT_TRUE(show_float_menu(app_));
  EXPECT_GE(float_menu_opened_at.load(), before);
  ASSERT_EQ(windows_.built.size(), 1u);
  const WindowSpec& spec = windows_.built[0];
  EXPECT_EQ(spec.page, "menu.html");
  EXPECT_EQ(spec.title, "Quorlin 快捷菜单");
  EXPECT_EQ(std::make_pair(spec.width, spec.height), std::make_pair(252, 280));
  EXPECT_TRUE(spec.transparent && spec.always_on_top && spec.skip_taskbar && !spec.resizable);
  EXPECT_FALSE(spec.visible);
  // The move comes before the show, so the menu doesn't appear at another place first.
  EXPECT_EQ(windows_.log, (std::vector<std::string>{"create float_menu", "move float_menu 1668,800",
                                                    "show float_menu", "focus float_menu"}));
  // The page is told through a separate list, so this proves one message was sent, not its order
  // against the log above.
  EXPECT_EQ(windows_.sent,
            (std::vector<test::FakeWindows::Sent>{{"float_menu", "menu-opened", nullptr}}));
}

TEST_F(FloatMenuTest, FlipsAtTheMonitorTheMenuIsOnAndUsesItsScale) {
  // An entry with false means the window exists but is hidden, so it is reused and nothing is
  // built.
  windows_.visible = {{"float_menu", false}};
  windows_.frames["float_menu"] = {100, 100, 0, 0, 2.0};
  // The pointer is on the second monitor; the first one's right edge makes the menu flip.
  desktop_.screen_fake.pointer_state = platform::PointerState{1930, 200};
  ASSERT_TRUE(show_float_menu(app_));
  EXPECT_TRUE(windows_.built.empty());
  // The doubled menu is 504 wide with an offset of 20, so it would run from 1910 to 2414, past the
  // first monitor's limit of 1904. Measured against the second monitor it would not have flipped.
  // Vertically it fits, so y is 200 - 20 = 180.
  EXPECT_EQ(windows_.log.front(), "move float_menu 1446,180");  // 1930 + 20 - 504
}

TEST_F(FloatMenuTest, AFailedBuildRejectsAndDoesNothingElse) {
  windows_.visible = {{"float_menu", false}};
  struct Refusing : test::FakeWindows {
    // Fails without logging, so the empty log below shows that no move, show or focus followed the
    // failed build.
    bool create(const WindowSpec&) override { return false; }
  } refusing;
  App app(config_, nullptr, refusing, desktop_, [](int) {});
  auto shown = show_float_menu(app);
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().message, "无法创建快捷菜单窗口");
  EXPECT_TRUE(refusing.log.empty());
  EXPECT_TRUE(refusing.sent.empty());
}

struct ActionCase {
  const char* action;
  std::vector<std::string> log;  // after "hide float_menu"
};

// "main" and "settings" share the same window steps, and "settings" also sends nav-settings to the
// main page. A name that isn't known, including the empty one, still succeeds and only hides the
// menu. Matching is case-sensitive, so "Quit" does not quit.
TEST_F(FloatMenuTest, EachActionHidesTheMenuFirstThenDoesItsPart) {
  const std::vector<std::string> show_main_log = {"hide quick", "show main", "focus_view main",
                                                  "unminimize main", "focus main"};
  const ActionCase cases[] = {
      {"shot", {"action start_screenshot"}},
      {"main", show_main_log},
      {"quick", {"hide quick"}},
      {"expand", {"hide quick"}},
      {"float", {"action toggle_float_window"}},
      {"settings", show_main_log},
      {"close", {}},
      {"Quit", {}},
      {"", {}},
  };
  for (const ActionCase& c : cases) {
    // Reset for each case, since the previous action changed what is visible. The quick window
    // starts visible, which is why "quick" and "expand" are expected to hide it.
    windows_.visible = {{"float_menu", true}, {"main", false}, {"quick", true}};
    windows_.log.clear();
    windows_.sent.clear();
    ASSERT_TRUE(float_menu_action(app_, c.action)) << c.action;
    std::vector<std::string> expected = {"hide float_menu"};
    expected.insert(expected.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(windows_.log, expected) << c.action;
    if (std::string(c.action) == "settings") {
      EXPECT_EQ(windows_.sent,
                (std::vector<test::FakeWindows::Sent>{{"main", "nav-settings", nullptr}}));
    } else {
      EXPECT_TRUE(windows_.sent.empty()) << c.action;
    }
  }
  // Checked after the whole loop: none of the listed names may have started an exit.
  EXPECT_FALSE(app_.state().quitting.load());
  EXPECT_TRUE(exits_.empty());
}

// No window exists in this test, so quitting must not depend on having a menu to hide. The exit
// code reaches the fixture's callback once, as 0.
TEST_F(FloatMenuTest, QuitMarksQuittingAndEndsWithCodeZero) {
  ASSERT_TRUE(float_menu_action(app_, "quit"));
  EXPECT_TRUE(app_.state().quitting.load());
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_TRUE(windows_.log.empty()) << "no menu to hide";
}

// The last argument is false for the press and true for the release; only the release opens the
// menu. The expected calls match show_float_menu on a missing menu, with the pointer still at
// 1910,1070.
TEST_F(FloatMenuTest, TheTraysRightClickOpensTheMenuAtThePointer) {
  on_tray_icon_event(app_, TrayButtonKind::right, false);
  EXPECT_TRUE(windows_.log.empty()) << "a press alone does nothing";
  on_tray_icon_event(app_, TrayButtonKind::right, true);
  EXPECT_EQ(windows_.log, (std::vector<std::string>{"create float_menu", "move float_menu 1668,800",
                                                    "show float_menu", "focus float_menu"}));
}

}  // namespace
}  // namespace ql
