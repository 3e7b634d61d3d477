#pragma once
// The two start-up threads of the setup step: the one that brings up the float window and
// the main window, and the one that builds the secondary windows hidden a little later.
#include <vector>

#include "app/app.hpp"
#include "app/window_host.hpp"

namespace ql {

// float_menu, quick and inplace as the pre-creation builds them (hidden), in that order.
std::vector<WindowSpec> precreated_window_specs();

void startup_show_thread(App& app);
void precreate_windows(App& app);

}  // namespace ql
