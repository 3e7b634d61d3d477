#pragma once
// The program's one diagnostic channel: stderr plus an append-only file in the temp folder.
#include <string>

namespace ql {

// Writes msg to stderr and appends "[pid] msg\n" to quorlin-debug.log; never fails.
void debug_log(const std::string& msg);

// quorlin-debug.log in the user's temporary folder.
std::string debug_log_path();

}  // namespace ql
