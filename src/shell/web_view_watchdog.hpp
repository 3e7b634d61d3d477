#pragma once
// The web view's start-up watchdog: when no web process has appeared 12 s after set-up, the
// program writes the no-sandbox marker and restarts itself without the sandbox.
#include <sys/types.h>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ql {

struct WatchdogOptions {
  std::chrono::milliseconds delay{12000};
  std::function<bool()> web_process_running;  // the probe
  std::vector<std::string> argv;              // this process's arguments, program name first
};

// A direct child of `parent` that is one of WebKit's web processes (or the sandbox launcher
// that runs them).
bool has_web_process_child(pid_t parent);

// The thread body.
void web_view_startup_watchdog(WatchdogOptions options);

// Starts the program again with the no-sandbox variables and ends this process with exit
// code 0. The new process waits for this one to be gone before it looks for a running
// instance, so it never hands over to the process that is ending.
[[noreturn]] void restart_self(const std::vector<std::string>& argv);

// Called first thing in main: when this process is such a restart, waits (bounded) for the
// old one to end. Changes the environment: call while no other thread runs.
void wait_for_restarted_parent();

// The options main uses; test builds may shorten the delay (QL_TEST_WATCHDOG_DELAY_MS) and
// force the probe's answer (QL_TEST_WATCHDOG_PROBE=absent|present).
WatchdogOptions default_watchdog_options(std::vector<std::string> argv);

}  // namespace ql
