#pragma once
// The quick window (a small always-on-top copy of the main page) and bringing the main
// window to the front. Both may be called from any thread; the work runs on the loop.
#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/app.hpp"
#include "shell/window_host.hpp"

namespace ql {

// The quick window's build values; visible as the toggle builds it, hidden when pre-built.
WindowSpec quick_window_spec(bool visible);

void toggle_quick_window(App& app);
void show_main(App& app);

// Commands. `caller` is the label of the window whose page asked: pages ask in reaction to
// their window gaining the focus or being shown, and a quick window shown since then stays.
Result<json> hide_quick(App& app, const std::string& caller);
Result<json> toggle_quick_cmd(App& app);

}  // namespace ql
