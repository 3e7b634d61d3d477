#pragma once
// The one entry through which pages reach native code: matches the 28 command names, reads
// their arguments and runs each body on the loop or as a task.
#include <span>
#include <string_view>

#include "app/app.hpp"
#include "app/command.hpp"

namespace ql {

// True when the name is one of the 28 commands (the call is then answered by the command);
// false otherwise, and the caller refuses it with unknown_command_text.
bool invoke_handler(App& app, CommandCall call);

std::string unknown_command_text(std::string_view name);

std::span<const std::string_view> command_names();

}  // namespace ql
