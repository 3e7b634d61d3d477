#pragma once
// The two start-up threads of the setup step: the one that brings up the float window and
// the main window, and the one that builds the secondary windows hidden a little later.
#include <chrono>

#include "app/app.hpp"

namespace ql {

void startup_show_thread(App& app);

struct PrecreateTimes {
  std::chrono::milliseconds first_delay{2000};  // before the first build
  std::chrono::milliseconds next_delay{800};    // between builds
  std::chrono::milliseconds build_wait{10000};  // how long one build is waited for
};

// Builds precreated_window_specs() in order, each unless it exists by then. A build the
// thread stopped waiting for still runs when the loop gets to it.
void precreate_windows(App& app, const PrecreateTimes& times = {});

}  // namespace ql
