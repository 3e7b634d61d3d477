#pragma once
#include "app/config.hpp"

namespace ql {

// Looks for a running instance by the main window's title; when found, logs the hand-over,
// asks it to restore, show and focus its main window, and returns true.
bool try_bring_existing_instance(const AppConfig& config);

}  // namespace ql
