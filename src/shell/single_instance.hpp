#pragma once
// The single-instance decision at start: of any number of starts, one runs; every other one
// brings the running one forward and ends.
#include <chrono>
#include <filesystem>
#include <memory>

#include "app/config.hpp"
#include "core/file_lock.hpp"
#include "platform/windows.hpp"

namespace ql {

// How long a start that lost waits for the winner's main window, which a winner still
// starting (asking the secret store, building its web view) may not have made yet.
inline constexpr std::chrono::milliseconds kHandOverWait{20000};
// The exit code of a start that found another instance holding the lock and could not hand
// over to it.
inline constexpr int kNoHandOverExitCode = 1;

struct InstanceClaim {
  // Held for the life of the program by the start that runs. Empty when no lock file could be
  // opened: the main window's title alone decided, as it can between starts far apart.
  std::unique_ptr<FileLock> lock;
  // Another instance runs: this start asked it forward and ends with exit code 0.
  bool handed_over = false;
  // Another instance holds the lock but showed no main window (it is stopped, or hung before
  // its window came up): this start told the user which process it is and ends with
  // kNoHandOverExitCode.
  bool holder_unresponsive = false;
};

// <user data folder>/<identifier>/instance.lock: beside the data it protects, so every start
// of this user and data folder meets it, whatever its runtime folder.
std::filesystem::path instance_lock_path(const AppConfig& config);

// Decides atomically, by a lock on a file in the program's data folder (made when missing),
// which start runs. The loser hands over to the winner: it asks the winner's main window to
// come to the front, waiting up to `wait` for that window to exist, and takes the lock itself
// should the winner end first. A winner that never shows its window (the wait ends early for
// one that is stopped) is named to the user in a dialog.
InstanceClaim claim_single_instance(const AppConfig& config, platform::WindowSystem& windows,
                                    std::chrono::milliseconds wait = kHandOverWait);

// Looks for a running instance by the main window's title; when found, logs the hand-over,
// asks it to restore, show and focus its main window, and returns true.
bool try_bring_existing_instance(const AppConfig& config, platform::WindowSystem& windows);

}  // namespace ql
