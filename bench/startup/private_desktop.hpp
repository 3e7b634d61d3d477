#pragma once
// The private desktop a benchmark runs its programs on: a folder of its own for their homes
// and the bus, an X server with no window manager, and a session bus, all gone at the end
// (the folder stays when kept, to look at the programs' output.log files).
#include <memory>
#include <string>

#include "session_bus.hpp"
#include "trial.hpp"
#include "workspace.hpp"
#include "x_server.hpp"

namespace ql::bench {

struct PrivateDesktop {
  Workspace workspace;
  std::unique_ptr<XServer> x;
  std::unique_ptr<SessionBus> bus;

  // Trial settings that put a program on this desktop's bus and spare its helpers.
  TrialSettings settings() const;
};

// Makes this process the reaper of the helpers its programs leave behind, so each stop can
// make sure they are gone, then starts the desktop in a folder named `prefix`-XXXXXX. `screen`
// is Xvfb's WIDTHxHEIGHTxDEPTH.
std::unique_ptr<PrivateDesktop> start_private_desktop(const std::string& prefix, bool keep,
                                                      const std::string& screen,
                                                      std::string* error);

// From now on SIGINT and SIGTERM only note that the run was interrupted, so the benchmark
// stops between steps and cleans up after itself.
void catch_interrupts();
bool interrupted();

}  // namespace ql::bench
