#include "clipboard/text_routes.hpp"

#include <chrono>

#include "app/actions.hpp"
#include "app/events.hpp"
#include "app/window_catalogue.hpp"
#include "core/main_loop.hpp"

namespace ql {
namespace {

// Long enough for a loop busy with a page; a capture must not hang on a stuck one.
constexpr std::chrono::milliseconds kVisibilityWait{1000};

void send_on_loop(App& app, const std::string& event, const std::string& text) {
  run_on_main([&app, event, text] { send_event(app.windows(), event, json(text)); });
}

}  // namespace

std::string event_target_window(App& app) {
  if (!app.state().float_panel_mode.load()) return kMainWindow;
  const auto visible = call_on_main(
      [&app] {
        WindowHost& windows = app.windows();
        return windows.exists(kFloatWindow) && windows.is_visible(kFloatWindow);
      },
      kVisibilityWait);
  return visible.value_or(false) ? kFloatWindow : kMainWindow;
}

void send_to_float(App& app, const std::string& event, const std::string& text) {
  send_on_loop(app, event, text);
}

void show_main_and_send(App& app, const std::string& event, const std::string& text) {
  // show_main queues its window calls on the loop; the event is queued after them.
  app.commands().run_action(app, kShowMainAction);
  send_on_loop(app, event, text);
}

}  // namespace ql
