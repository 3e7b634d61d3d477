#include "session_bus.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "child_process.hpp"

namespace ql::bench {

std::unique_ptr<SessionBus> SessionBus::start(const std::string& runtime_dir, std::string* error) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  SpawnOptions options;
  // Not forked into the background: it stays our child and dies with the harness.
  options.argv = {"/usr/bin/dbus-daemon",
                  "--session",
                  "--nofork",
                  "--nopidfile",
                  "--address=unix:dir=" + runtime_dir,
                  "--print-address=" + std::to_string(ends[1])};
  options.env = {"PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + runtime_dir};
  options.keep_fd = ends[1];
  auto pid = spawn(options, error);
  close(ends[1]);
  if (!pid) {
    close(ends[0]);
    return nullptr;
  }
  auto address = read_line(ends[0], Clock::now() + std::chrono::seconds(10));
  close(ends[0]);
  if (!address || address->empty()) {
    kill(*pid, SIGKILL);
    wait_exit(*pid, Clock::now() + std::chrono::seconds(5));
    *error = "dbus-daemon did not report its address (is dbus installed?)";
    return nullptr;
  }
  return std::unique_ptr<SessionBus>(new SessionBus(*pid, *address));
}

// The services the bus started share its process group (they came to us as orphans, since
// we are the subreaper), so the whole group goes.
SessionBus::~SessionBus() {
  for (int signal : {SIGTERM, SIGKILL}) {
    kill(-pid_, signal);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline && kill(-pid_, 0) == 0) {
      int status = 0;
      while (waitpid(-1, &status, WNOHANG) > 0) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (kill(-pid_, 0) != 0) return;
  }
}

}  // namespace ql::bench
