#include "shell/desktop_events.hpp"

#include "core/debug_log.hpp"
#include "windows/quick_window.hpp"

namespace ql {
namespace {

// Actions whose features are not part of the program yet only say so in the log.
void not_built_yet(std::string_view what) {
  debug_log(std::string(what) + ": not available in this build yet");
}

}  // namespace

void on_tray_icon_event(App& app, TrayButtonKind button, bool released) {
  if (!released) return;
  if (button == TrayButtonKind::left) show_main(app);
  if (button == TrayButtonKind::right) not_built_yet("show_float_menu");
}

void on_hotkey(App& app, const Shortcut& shortcut, bool pressed) {
  if (!pressed) return;
  for (std::size_t i = 0; i < kHotkeys.size(); ++i) {
    auto expected = parse_shortcut(kHotkeys[i]);
    if (!expected || !(*expected == shortcut)) continue;
    switch (i) {
      case 0:
        toggle_quick_window(app);
        break;
      case 1:
        not_built_yet("toggle_float_window");
        break;
      case 2:
        not_built_yet("capture_text_thread");
        break;
      case 3:
        not_built_yet("start_screenshot");
        break;
    }
    return;
  }
}

}  // namespace ql
