#pragma once
// The single-instance hand-over at start: a second start brings the running one forward.
#include "app/config.hpp"
#include "platform/windows.hpp"

namespace ql {

// Looks for a running instance by the main window's title; when found, logs the hand-over,
// asks it to restore, show and focus its main window, and returns true.
bool try_bring_existing_instance(const AppConfig& config, platform::WindowSystem& windows);

}  // namespace ql
