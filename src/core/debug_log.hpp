#pragma once
// The program's one diagnostic channel: stderr plus an append-only file in the temp folder.
#include <string>

namespace ql {

// Writes msg to stderr and appends "[pid] msg\n" to quorlin-debug.log; never fails.
void debug_log(const std::string& msg);

// quorlin-debug.log in the user's temporary folder.
std::string debug_log_path();

// Sends GLib, GTK and WebKit log records to the log file only, so stderr keeps to the lines
// the program writes itself. Call once, early in main; later calls do nothing.
void install_glib_log_writer();

}  // namespace ql
