/*
 * Turns tray clicks and hot keys into named desktop actions, acting on one edge only so that a
 * click or key press runs its action once.
 */
#include "shell/desktop_events.hpp"

namespace ql {

void on_tray_icon_event(App& app, TrayButtonKind button, bool released) {
  if (!released) return;
  if (button == TrayButtonKind::left) app.commands().run_action(app, kShowMainAction);
  if (button == TrayButtonKind::right) app.commands().run_action(app, kShowFloatMenuAction);
}

void on_hotkey(App& app, const Shortcut& shortcut, bool pressed) {
  if (!pressed) return;
  for (const HotkeyBinding& binding : kHotkeys) {
    auto expected = parse_shortcut(binding.shortcut);
    // Compares parsed shortcuts, so the table's spelling does not matter.
    if (expected && *expected == shortcut) {
      app.commands().run_action(app, binding.action);
      return;
    }
  }
}

}  // namespace ql
