#include "shell/startup_threads.hpp"

#include <chrono>
#include <thread>

#include "app/actions.hpp"
#include "app/window_catalogue.hpp"
#include "core/debug_log.hpp"
#include "core/main_loop.hpp"

namespace ql {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kShowDelay{150};
constexpr milliseconds kFirstBuildDelay{2000};
constexpr milliseconds kNextBuildDelay{800};
constexpr milliseconds kBuildWait{10000};

}  // namespace

void startup_show_thread(App& app) {
  std::this_thread::sleep_for(kShowDelay);
  app.commands().run_action(app, kToggleFloatWindowAction);
  app.commands().run_action(app, kShowMainAction);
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
