#pragma once
// Starting and stopping the benchmark's child processes. Every child is started in its own
// session and dies with the harness, so an interrupted run leaves nothing behind.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ql::bench {

using Clock = std::chrono::steady_clock;

struct SpawnOptions {
  std::vector<std::string> argv;
  std::vector<std::string> env;  // NAME=VALUE, the child's whole environment
  std::string output_path;       // stdout and stderr are appended here; empty: /dev/null
  int keep_fd = -1;              // one descriptor the child inherits (else all are closed on exec)
};

// Forks and executes; returns the child's pid, or nullopt with `error` set.
std::optional<pid_t> spawn(const SpawnOptions& options, std::string* error);

// Waits for `pid` (a child of this process) to end; returns its wait status, or nullopt when
// it still runs at the deadline.
std::optional<int> wait_exit(pid_t pid, Clock::time_point deadline);

// True if `pid` has ended; reaps it when it has.
bool has_exited(pid_t pid, int* status = nullptr);

// Reads one line from `fd` (without its end), or nullopt at the deadline or end of input.
std::optional<std::string> read_line(int fd, Clock::time_point deadline);

// Describes a wait status for people: "exit 0", "signal 9".
std::string describe_status(int status);

}  // namespace ql::bench
