#include "shell/startup_threads.hpp"

#include <chrono>
#include <thread>

#include "core/debug_log.hpp"
#include "core/main_loop.hpp"
#include "windows/quick_window.hpp"

namespace ql {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kShowDelay{150};
constexpr milliseconds kFirstBuildDelay{2000};
constexpr milliseconds kNextBuildDelay{800};
constexpr milliseconds kBuildWait{10000};

WindowSpec hidden_popup(std::string label, std::string page, std::string title, int width,
                        int height, int min_width, int min_height, bool resizable,
                        bool transparent) {
  WindowSpec spec;
  spec.label = std::move(label);
  spec.page = std::move(page);
  spec.title = std::move(title);
  spec.width = width;
  spec.height = height;
  spec.min_width = min_width;
  spec.min_height = min_height;
  spec.resizable = resizable;
  spec.transparent = transparent;
  spec.decorations = false;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  spec.visible = false;
  return spec;
}

}  // namespace

std::vector<WindowSpec> precreated_window_specs() {
  return {
      hidden_popup("float_menu", "menu.html", "Quorlin 快捷菜单", 252, 280, 220, 240, false, true),
      quick_window_spec(false),
      hidden_popup("inplace", "inplace.html", "原位翻译", 380, 240, 300, 180, true, true),
  };
}

void startup_show_thread(App& app) {
  std::this_thread::sleep_for(kShowDelay);
  debug_log("float: the floating ball is not available in this build yet");
  show_main(app);
}

void precreate_windows(App& app) {
  bool first = true;
  for (const WindowSpec& spec : precreated_window_specs()) {
    std::this_thread::sleep_for(first ? kFirstBuildDelay : kNextBuildDelay);
    first = false;
    // The check and the build are separate steps; a window another feature built in between
    // is refused by the host as a duplicate label, which is fine.
    call_on_main(
        [&app, &spec] {
          if (!app.windows().exists(spec.label)) app.windows().create(spec);
          return true;
        },
        kBuildWait);
  }
}

}  // namespace ql
