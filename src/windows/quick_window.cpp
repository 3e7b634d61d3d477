/*
 * Shows and hides the quick and main windows, and registers this as commands and actions.
 * toggle_quick_window and show_main pass their work to run_or_queue_on_main, so it may run after
 * they return; it holds app by reference, and app must outlive it. hide_quick touches the windows
 * directly and relies on being registered to run on the loop.
 */
#include "windows/quick_window.hpp"

#include "app/actions.hpp"
#include "app/window_catalogue.hpp"
#include "core/debug_log.hpp"
#include "core/main_loop.hpp"

namespace ql {

void toggle_quick_window(App& app) {
  run_or_queue_on_main([&app] {
    WindowHost& windows = app.windows();
    if (!windows.exists(kQuickWindow)) {
      windows.create(quick_window_spec(true));
      return;
    }
    // Minimised, it is out of sight: the press is meant to bring it back, not to hide it.
    if (windows.is_visible(kQuickWindow) && !windows.is_minimized(kQuickWindow)) {
      windows.hide(kQuickWindow);
    } else {
      windows.show(kQuickWindow);
      windows.unminimize(kQuickWindow);
      windows.focus(kQuickWindow);
    }
  });
}

void show_main(App& app) {
  run_or_queue_on_main([&app] {
    debug_log("show_main: 被调用");
    WindowHost& windows = app.windows();
    // Done before the main window is looked up, so the quick window goes away even when there is
    // no main window to show.
    if (windows.exists(kQuickWindow)) windows.hide(kQuickWindow);
    if (!windows.exists(kMainWindow)) {
      debug_log("show_main: 警告！未找到 label 为 main 的窗口");
      return;
    }
    windows.show(kMainWindow);
    windows.focus_view(kMainWindow);
    windows.unminimize(kMainWindow);
    windows.focus(kMainWindow);
    debug_log("show_main: main 窗口已显示并聚焦");
  });
}

// The answer is null whether or not the window was hidden, so the page cannot tell the cases
// apart. The caller's label matters only when a quick window exists.
Result<json> hide_quick(App& app, const std::string& caller) {
  WindowHost& windows = app.windows();
  if (windows.exists(kQuickWindow) && !windows.shown_since_active(kQuickWindow, caller))
    windows.hide(kQuickWindow);
  return json(nullptr);
}

Result<json> toggle_quick_cmd(App& app) {
  toggle_quick_window(app);
  return json(nullptr);
}

Result<void> add_window_commands(CommandTable& table) {
  // hide_quick is told which window's page asked (see hide_quick).
  CommandEntry hide{"hide_quick", Runs::loop, [](App& app, CommandCall& call) {
                      run_command(call, [&app, &call] { return hide_quick(app, call.window); });
                    }};
  QL_TRY(table.add({std::move(hide), command("toggle_quick_cmd", Runs::loop, toggle_quick_cmd)}));
  QL_TRY(table.add_action(kShowMainAction, show_main));
  return table.add_action(kToggleQuickWindowAction, toggle_quick_window);
}

}  // namespace ql
