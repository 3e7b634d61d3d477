#pragma once
#include "app/app.hpp"
#include "app/command.hpp"

namespace ql {

// Runs as an async task (the router posts it to app.tasks()); reads `text` then `settings`
// and answers the call.
void net_translate(App& app, CommandCall call);

}  // namespace ql
