#pragma once
// The quick menu: a small window opened at the pointer from the ball or the tray, and the
// actions its entries start. Both run on the event loop.
#include <string>

#include "app/app.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

// Places, shows and focuses the menu (building it when it is missing), then tells its page.
Result<json> show_float_menu(App& app);
// Hides the menu and carries out one of its entries; an unknown action only hides it.
Result<json> float_menu_action(App& app, const std::string& action);

// The two commands, and the tray's action show_float_menu.
Result<void> add_menu_commands(CommandTable& table);

}  // namespace ql
