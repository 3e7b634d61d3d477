/*
 * Turns a window event into an action in two steps. window_policy decides from its arguments
 * alone, so it needs neither windows nor a clock. on_window_event feeds it the quitting flag, the
 * current time and the quick menu's opening time, then carries the answer out on the window host.
 * Only a prevented close is reported back as true.
 */
#include "shell/window_policy.hpp"

#include "app/window_catalogue.hpp"
#include "core/clock.hpp"

namespace ql {

PolicyAction window_policy(const std::string& label, WindowEvent event, bool quitting,
                           std::uint64_t now, std::uint64_t float_menu_opened_at) {
  switch (event) {
    case WindowEvent::close_requested:
      // Once quitting is set, the main window's close goes through like any other window's.
      return label == kMainWindow && !quitting ? PolicyAction::prevent_close_and_hide
                                               : PolicyAction::none;
    case WindowEvent::focus_gained:
      return label == kMainWindow ? PolicyAction::hide_quick : PolicyAction::none;
    case WindowEvent::focus_lost:
      if (label == kQuickWindow) return PolicyAction::hide_window;
      // With the 351 ms grace, a menu opened at 1000 stays on a loss at 1350 and hides on one at
      // 1351.
      if (label == kFloatMenuWindow)
        return span_runs(float_menu_opened_at, now, kFloatMenuGraceMs) ? PolicyAction::none
                                                                       : PolicyAction::hide_window;
      return PolicyAction::none;
    case WindowEvent::shown:
      return PolicyAction::none;
  }
  return PolicyAction::none;
}

bool on_window_event(App& app, const std::string& label, WindowEvent event) {
  const PolicyAction action = window_policy(label, event, app.state().quitting.load(), now_ms(),
                                            float_menu_opened_at.load());
  WindowHost& windows = app.windows();
  switch (action) {
    case PolicyAction::none:
      return false;
    case PolicyAction::prevent_close_and_hide:
      windows.hide(label);
      return true;
    case PolicyAction::hide_quick:
      if (windows.exists(kQuickWindow)) windows.hide(kQuickWindow);
      return false;
    case PolicyAction::hide_window:
      windows.hide(label);
      return false;
  }
  return false;
}

}  // namespace ql
