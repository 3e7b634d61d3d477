/*
 * Opens the quick menu window at the pointer and carries out the entry picked in it. Opening
 * creates the window if it is missing, takes monitor and scale from the window's own frame, has
 * place_menu work out the corner, then moves, shows, focuses and notifies the window in that
 * order. Picking an entry hides the window first and then goes through the command table, except
 * for quitting, which sets a flag in the app state and exits.
 */
#include "menu/float_menu.hpp"

#include "app/actions.hpp"
#include "app/app_state.hpp"
#include "app/record_reader.hpp"
#include "app/window_catalogue.hpp"
#include "core/clock.hpp"
#include "menu/menu_placement.hpp"

namespace ql {
namespace {

constexpr const char* kMenuOpenedEvent = "menu-opened";
constexpr const char* kNavSettingsEvent = "nav-settings";

}  // namespace

Result<json> show_float_menu(App& app) {
  // First, so the focus changes the opening causes fall inside the grace time.
  float_menu_opened_at.exchange(now_ms());
  // With no pointer position to go by, the menu is placed as for a pointer at (0, 0).
  const auto pointer = app.desktop().screen().pointer();
  const int cx = pointer ? pointer->x : 0;
  const int cy = pointer ? pointer->y : 0;
  WindowHost& windows = app.windows();
  if (!windows.exists(kFloatMenuWindow) && !windows.create(float_menu_window_spec()))
    return fail("无法创建快捷菜单窗口");
  // Read before the move, so the scale and monitor are those of where the window stands now. A
  // missing frame or a scale of zero or below counts as 1.0, which keeps the menu's computed size
  // from vanishing.
  const std::optional<WindowFrame> place = windows.frame(kFloatMenuWindow);
  const double scale = place && place->scale > 0 ? place->scale : 1.0;
  const platform::ScreenRect monitor = menu_monitor(app.desktop().screen().monitors(), place);
  const MenuPoint at = place_menu(cx, cy, monitor, scale);
  // Moved while still to be shown, so a hidden menu does not appear at its old place first.
  windows.move(kFloatMenuWindow, at.x, at.y);
  windows.show(kFloatMenuWindow);
  windows.focus(kFloatMenuWindow);
  windows.emit_to(kFloatMenuWindow, kMenuOpenedEvent, nullptr);
  return json(nullptr);
}

Result<json> float_menu_action(App& app, const std::string& action) {
  WindowHost& windows = app.windows();
  // The action can arrive with no menu window built, hence the test. Hiding comes before the
  // action, so a screenshot is started only after the menu was told to go.
  if (windows.exists(kFloatMenuWindow)) windows.hide(kFloatMenuWindow);
  const CommandTable& table = app.commands();
  if (action == "shot") {
    table.run_action(app, kStartScreenshotAction);
  } else if (action == "main") {
    table.run_action(app, kShowMainAction);
  } else if (action == "quit") {
    // Set before exit, so whatever runs during the exit already reads true.
    app.state().quitting.store(true);
    app.exit(0);
  } else if (action == "quick" || action == "expand") {
    table.run_action(app, kToggleQuickWindowAction);
  } else if (action == "float") {
    table.run_action(app, kToggleFloatWindowAction);
  } else if (action == "settings") {
    table.run_action(app, kShowMainAction);
    // Sent after the main window's show action, to the main window rather than to the menu.
    windows.emit_to(kMainWindow, kNavSettingsEvent, nullptr);
  }
  return json(nullptr);
}

Result<void> add_menu_commands(CommandTable& table) {
  using arg::key;
  using arg::String;
  QL_TRY(table.add({
      command("show_float_menu", Runs::loop, show_float_menu),
      command("float_menu_action", Runs::loop, float_menu_action, key<String>("action")),
  }));
  // The tray's right click has nobody to tell about a failure.
  return table.add_action(kShowFloatMenuAction, [](App& app) { (void)show_float_menu(app); });
}

}  // namespace ql
