#include "windows/quick_window.hpp"

#include "core/main_loop.hpp"
#include "shell/debug_log.hpp"

namespace ql {
namespace {

constexpr const char* kQuick = "quick";
constexpr const char* kMain = "main";

// Window operations belong to the loop; from another thread they are queued there in order,
// so "show_main, then send the event" keeps its order.
template <typename F>
void on_loop(F work) {
  if (is_main_thread())
    work();
  else
    run_on_main(std::move(work));
}

}  // namespace

WindowSpec quick_window_spec(bool visible) {
  WindowSpec spec;
  spec.label = kQuick;
  spec.page = "index.html";
  spec.title = "速查翻译";
  spec.width = 500;
  spec.height = 380;
  spec.min_width = 360;
  spec.min_height = 240;
  spec.decorations = false;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  spec.resizable = true;
  spec.visible = visible;
  spec.placement = Placement::pointer_then_kept;
  return spec;
}

void toggle_quick_window(App& app) {
  on_loop([&app] {
    WindowHost& windows = app.windows();
    if (!windows.exists(kQuick)) {
      windows.create(quick_window_spec(true));
      return;
    }
    if (windows.is_visible(kQuick)) {
      windows.hide(kQuick);
    } else {
      windows.show(kQuick);
      windows.focus(kQuick);
    }
  });
}

void show_main(App& app) {
  on_loop([&app] {
    debug_log("show_main: 被调用");
    WindowHost& windows = app.windows();
    if (windows.exists(kQuick)) windows.hide(kQuick);
    if (!windows.exists(kMain)) {
      debug_log("show_main: 警告！未找到 label 为 main 的窗口");
      return;
    }
    windows.show(kMain);
    windows.focus_view(kMain);
    windows.unminimize(kMain);
    windows.focus(kMain);
    debug_log("show_main: main 窗口已显示并聚焦");
  });
}

Result<json> hide_quick(App& app, const std::string& caller) {
  WindowHost& windows = app.windows();
  if (windows.exists(kQuick) && !windows.shown_since_active(kQuick, caller)) windows.hide(kQuick);
  return json(nullptr);
}

Result<json> toggle_quick_cmd(App& app) {
  toggle_quick_window(app);
  return json(nullptr);
}

}  // namespace ql
