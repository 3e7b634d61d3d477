#pragma once
// The quick window (a small always-on-top copy of the main page) and bringing the main
// window to the front. Both may be called from any thread; the work runs on the loop.
#include "app/app.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

void toggle_quick_window(App& app);
void show_main(App& app);

// Commands. `caller` is the label of the window whose page asked: pages ask in reaction to
// their window gaining the focus or being shown, and a quick window shown since then stays.
Result<json> hide_quick(App& app, const std::string& caller);
Result<json> toggle_quick_cmd(App& app);

// The two commands, and the actions show_main and toggle_quick_window.
Result<void> add_window_commands(CommandTable& table);

}  // namespace ql
