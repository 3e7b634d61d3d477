#pragma once
#include "shell/app.hpp"
#include "shell/command.hpp"

namespace ql {

// Runs as an async task (the router posts it to app.tasks()); reads `text` then `settings`
// and answers the call.
void net_translate(App& app, CommandCall call);

}  // namespace ql
