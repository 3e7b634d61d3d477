#include "shell/single_instance.hpp"

#include <string>
#include <thread>

#include "core/debug_log.hpp"
#include "core/user_folders.hpp"

namespace ql {
namespace {

constexpr std::chrono::milliseconds kHandOverPoll{50};

}  // namespace

std::filesystem::path instance_lock_path(const AppConfig& config) {
  return user_runtime_folder() / (config.identifier + ".instance.lock");
}

bool try_bring_existing_instance(const AppConfig& config, platform::WindowSystem& windows) {
  // Only the found window's owner can show it properly (its toolkit must know), so the
  // request travels as a message its own loop handles.
  if (!windows.bring_running_instance_to_front(config.main_window.title)) return false;
  debug_log("try_bring_existing_instance: 发现已运行窗口，拉至前台并退出本次启动");
  return true;
}

InstanceClaim claim_single_instance(const AppConfig& config, platform::WindowSystem& windows,
                                    std::chrono::milliseconds wait) {
  InstanceClaim claim;
  const auto path = instance_lock_path(config);
  auto opened = FileLock::open(path);
  if (!opened) {
    debug_log("single instance: no instance lock (" + opened.error().message +
              "); deciding by the main window's title");
    claim.handed_over = try_bring_existing_instance(config, windows);
    return claim;
  }
  std::unique_ptr<FileLock> lock = std::move(opened).value();
  if (lock->try_take()) {
    debug_log("single instance: this start holds " + path.string());
    claim.lock = std::move(lock);
    return claim;
  }

  const pid_t holder = lock->holder();
  debug_log("single instance: process " + std::to_string(holder) +
            " runs already; handing over to it");
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (try_bring_existing_instance(config, windows)) {
      claim.handed_over = true;
      return claim;
    }
    // The winner ended before it showed a window: this start is the instance now.
    if (lock->try_take()) {
      debug_log("single instance: the running instance ended; this start holds " + path.string());
      claim.lock = std::move(lock);
      return claim;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kHandOverPoll);
  }
  debug_log("single instance: process " + std::to_string(lock->holder()) +
            " holds the instance lock but showed no main window within " +
            std::to_string(wait.count()) + " ms; this start ends");
  claim.handed_over = true;
  return claim;
}

}  // namespace ql
