#pragma once
// The two start-up threads of the setup step: the one that brings up the float window and
// the main window, and the one that builds the secondary windows hidden a little later.
#include "app/app.hpp"

namespace ql {

void startup_show_thread(App& app);
// Builds precreated_window_specs() in order, each unless it exists by then.
void precreate_windows(App& app);

}  // namespace ql
