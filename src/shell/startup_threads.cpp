#include "shell/startup_threads.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app/actions.hpp"
#include "app/window_catalogue.hpp"
#include "core/debug_log.hpp"
#include "core/main_loop.hpp"

namespace ql {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kShowDelay{150};
// The host stops waiting for the main page itself; this only keeps the thread bounded.
constexpr milliseconds kMainPageWait{5000};

}  // namespace

void startup_show_thread(App& app) {
  std::this_thread::sleep_for(kShowDelay);
  // A web view built while the web process the pages share is still starting held the loop
  // up to half a second (WebKit waits for that process), and the main page's load with it:
  // the ball comes once the main page has loaded.
  auto loaded = std::make_shared<std::promise<void>>();
  std::future<void> main_page = loaded->get_future();
  run_or_queue_on_main(
      [&app, loaded] { app.windows().when_main_page_loaded([loaded] { loaded->set_value(); }); });
  main_page.wait_for(kMainPageWait);
  app.commands().run_action(app, kToggleFloatWindowAction);
  app.commands().run_action(app, kShowMainAction);
}

void precreate_windows(App& app, const PrecreateTimes& times) {
  bool first = true;
  for (const WindowSpec& spec : precreated_window_specs()) {
    std::this_thread::sleep_for(first ? times.first_delay : times.next_delay);
    first = false;
    // The check and the build are separate steps; a window another feature built in between
    // is refused by the host as a duplicate label, which is fine. The call owns its spec:
    // when the wait gives up on a loop held up, the build still runs later, after the list
    // of specs is gone.
    call_on_main(
        [&app, spec] {
          if (!app.windows().exists(spec.label)) app.windows().create(spec);
          return true;
        },
        times.build_wait);
  }
}

}  // namespace ql
