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

struct InstanceClaim {
  // Held for the life of the program by the start that runs. Empty when no lock file could be
  // opened: the main window's title alone decided, as it can between starts far apart.
  std::unique_ptr<FileLock> lock;
  // Another instance runs: this start asked it forward (or it never showed a window within
  // the wait) and ends with exit code 0.
  bool handed_over = false;
};

// $XDG_RUNTIME_DIR (else the cache folder)/<identifier>.instance.lock
std::filesystem::path instance_lock_path(const AppConfig& config);

// Decides atomically, by a lock on a file in the user's runtime folder, which start runs.
// The loser hands over to the winner: it asks the winner's main window to come to the front,
// waiting up to `wait` for that window to exist, and takes the lock itself should the winner
// end first.
InstanceClaim claim_single_instance(const AppConfig& config, platform::WindowSystem& windows,
                                    std::chrono::milliseconds wait = kHandOverWait);

// Looks for a running instance by the main window's title; when found, logs the hand-over,
// asks it to restore, show and focus its main window, and returns true.
bool try_bring_existing_instance(const AppConfig& config, platform::WindowSystem& windows);

}  // namespace ql
