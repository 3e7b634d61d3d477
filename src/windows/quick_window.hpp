#pragma once
// The quick window (a small always-on-top copy of the main page) and bringing the main
// window to the front. Both may be called from any thread; the work runs on the loop.
#include "app/app.hpp"
#include "app/window_host.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

// The quick window's build values; visible as the toggle builds it, hidden when pre-built.
WindowSpec quick_window_spec(bool visible);

void toggle_quick_window(App& app);
void show_main(App& app);

// Commands.
Result<json> hide_quick(App& app);
Result<json> toggle_quick_cmd(App& app);

}  // namespace ql
