#pragma once
// One start of one program: launched with its own private folders, timed from exec until its
// main window is mapped, left to settle, weighed (PSS of its whole process tree), and stopped.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "process_tree.hpp"
#include "x_server.hpp"

namespace ql::bench {

struct Program {
  std::string label;              // the name in the report
  std::string path;               // the executable
  std::string title;              // its main window's title
  std::filesystem::path folder;   // HOME, XDG_* and TMPDIR live below; kept across runs
  std::vector<std::string> args;  // after the executable
};

struct TrialSettings {
  std::chrono::milliseconds settle{3000};
  std::chrono::milliseconds map_limit{30000};
  std::chrono::milliseconds stop_grace{5000};
  std::string bus_address;
  // Sessions of our own helpers (X server, bus): their processes are never stopped here.
  std::vector<pid_t> infrastructure;
  std::vector<std::string> extra_env;
};

struct ProcessGroupUse {
  int count = 0;
  MemoryUse memory;
};

struct TrialResult {
  bool ok = false;
  std::string error;
  double startup_ms = 0;
  // From exec to the first answer its pages had from native code, by the line the program
  // writes then (core/startup_mark.hpp); none when it wrote none before it was weighed.
  std::optional<double> first_answer_ms;
  // From exec to the first frame of its main window with more than one colour in it (looked
  // at every 10 ms); none when that did not come before it was weighed.
  std::optional<double> first_paint_ms;
  MemoryUse memory;  // summed over the process tree
  // Per process name, summed over processes of equal name.
  std::map<std::string, ProcessGroupUse> by_process;
  bool clean_exit = false;  // ended by itself on SIGTERM with exit status 0
  int killed = 0;           // processes that needed SIGKILL
};

// The whole environment of a program under test: its private folders, the display, the bus,
// then the extra variables (which replace earlier ones of the same name).
std::vector<std::string> environment_for(const Program& program, const XServer& x,
                                         const TrialSettings& settings);

// Starts `program` with that environment, its arguments, and its output going to output.log in
// its folder.
std::optional<pid_t> launch(const Program& program, const XServer& x, const TrialSettings& settings,
                            std::string* error);

// SIGTERM, then SIGKILL for what has not ended after the grace time; waits for the helpers
// the program leaves behind. Records the exit and the kills in `result`.
void stop_program(pid_t pid, const TrialSettings& settings, TrialResult* result);

// Creates the program's private folders (once; later runs reuse them, so they start warm).
bool prepare_folders(const Program& program, std::string* error);

TrialResult run_trial(XServer& x, const Program& program, const TrialSettings& settings);

}  // namespace ql::bench
