/*
 * Builds the desktop in steps that depend on each other: the folder first, then the X server, then
 * the bus, whose runtime directory lies in that folder. When a step fails, returning destroys the
 * half-filled struct and with it what had started. settings() follows both pointers, so it needs a
 * desktop that started completely.
 */
#include "private_desktop.hpp"

#include <sys/prctl.h>

#include <csignal>
#include <filesystem>

namespace ql::bench {
namespace {

// Written by the signal handler at any moment, hence volatile and of the one plain integer type a
// handler may set.
volatile std::sig_atomic_t interrupt_seen = 0;

void on_interrupt(int) {
  interrupt_seen = 1;
}

}  // namespace

TrialSettings PrivateDesktop::settings() const {
  TrialSettings settings;
  settings.bus_address = bus->address();
  settings.infrastructure = {x->pid(), bus->pid()};
  return settings;
}

std::unique_ptr<PrivateDesktop> start_private_desktop(const std::string& prefix, bool keep,
                                                      const std::string& screen,
                                                      std::string* error) {
  // Comes before the first child, so that helpers orphaned later are handed to this process and
  // can be waited for.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  auto desktop = std::make_unique<PrivateDesktop>();
  desktop->workspace.keep = keep;
  if (!create_workspace(desktop->workspace, prefix, error)) return nullptr;
  const std::filesystem::path bus_runtime = desktop->workspace.root / "bus";
  std::error_code failed;
  std::filesystem::create_directories(bus_runtime, failed);
  if (!failed) std::filesystem::permissions(bus_runtime, std::filesystem::perms::owner_all, failed);
  if (failed) {
    *error = "cannot create " + bus_runtime.string() + ": " + failed.message();
    return nullptr;
  }
  desktop->x = XServer::start(error, screen);
  if (!desktop->x) return nullptr;
  desktop->bus = SessionBus::start(bus_runtime.string(), error);
  if (!desktop->bus) return nullptr;
  return desktop;
}

void catch_interrupts() {
  std::signal(SIGINT, on_interrupt);
  std::signal(SIGTERM, on_interrupt);
}

bool interrupted() {
  return interrupt_seen != 0;
}

}  // namespace ql::bench
