#pragma once
#include "shell/app.hpp"
#include "shell/command.hpp"

namespace ql {

// Runs as an async task (the router posts it to app.tasks()); reads `payload` and answers
// the call, waiting for its blocking job on app.blocking().
void ocr_image(App& app, CommandCall call);

}  // namespace ql
