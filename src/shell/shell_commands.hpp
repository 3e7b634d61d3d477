#pragma once
// The shell's own commands: start at log-in, web links, the in-place card's state.
#include "app/command_table.hpp"
#include "core/result.hpp"

namespace ql {

Result<void> add_shell_commands(CommandTable& table);

}  // namespace ql
