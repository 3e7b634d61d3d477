#pragma once
// Whether a process id that a window names is this user's running copy of this program.
// Window properties are written by their client and prove nothing alone; /proc, which the
// kernel fills, confirms who owns the process and what it runs.
#include <sys/types.h>

namespace ql::platform {

// True when `pid` is another live process of this user running the same executable as this
// process (the same file, or the same path when that file was replaced since it started).
bool is_own_program_process(pid_t pid);

}  // namespace ql::platform
