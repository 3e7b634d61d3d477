#pragma once
// What the kernel says of a process, read from /proc: its name, state and parent, and the
// command line it was started with.
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace ql {

struct ProcessStat {
  std::string name;  // the kernel keeps 15 characters of it
  char state = 0;    // 'R', 'S', 'T' (stopped), 'Z' (ended, not yet waited for), ...
  pid_t parent = 0;
};

// /proc/<pid>/stat; none when the process is gone or the line does not read.
std::optional<ProcessStat> read_process_stat(pid_t pid);

// Whether the process is stopped by a signal or a tracer: it runs no code until continued.
bool is_stopped(const ProcessStat& stat);

// The arguments it was started with, joined by blanks, cut to `limit` bytes (with "…");
// its name when it keeps no command line, empty when it is gone.
std::string process_command_line(pid_t pid, std::size_t limit = 200);

}  // namespace ql
