#pragma once
#include "app/command_table.hpp"
#include "float/float_window.hpp"

namespace ql {

// open_float, close_float, set_float_mode, get_float_dock_info and the action
// toggle_float_window (Alt+F, the start-up show, the quick menu).
Result<void> add_float_commands(CommandTable& table, FloatThreads threads = FloatThreads::real());

}  // namespace ql
