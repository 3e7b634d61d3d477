#include "shell/single_instance.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "core/concat.hpp"
#include "core/debug_log.hpp"
#include "core/process_facts.hpp"
#include "core/user_folders.hpp"

namespace ql {
namespace {

constexpr std::chrono::milliseconds kHandOverPoll{50};

Result<std::unique_ptr<FileLock>> open_instance_lock(const std::filesystem::path& path) {
  std::error_code ec;
  // The folder holds the user's storage: made private when this start makes it.
  if (std::filesystem::create_directories(path.parent_path(), ec))
    ::chmod(path.parent_path().c_str(), 0700);
  if (ec) return fail(concat("create ", path.parent_path().string(), ": ", ec.message()));
  return FileLock::open(path);
}

bool holder_is_stopped(pid_t holder) {
  const auto stat = holder > 0 ? read_process_stat(holder) : std::nullopt;
  return stat && is_stopped(*stat);
}

// Says which process holds the lock and why no window comes, on stderr, in the debug log and
// in a dialog the user who started this sees.
void tell_holder_unresponsive(const AppConfig& config, platform::WindowSystem& windows,
                              pid_t holder, bool stopped, std::chrono::milliseconds waited) {
  const std::string pid = std::to_string(holder);
  const std::string who = holder > 0
                              ? concat("进程 ", pid, "（", process_command_line(holder), "）")
                              : std::string("另一个进程");
  const std::string why = stopped ? std::string("但它已被暂停，窗口无法显示")
                                  : concat("但 ", std::to_string(waited.count() / 1000),
                                           " 秒内没有显示窗口，可能已卡住");
  const std::string remedy = holder > 0
                                 ? (stopped ? concat("请让它继续运行（kill -CONT ", pid,
                                                     "）或结束它（kill ", pid, "），然后再启动。")
                                            : concat("请结束它（kill ", pid, "）后再启动。"))
                                 : std::string("请结束它后再启动。");
  const std::string headline = concat(config.main_window.title, " 已在运行，但没有响应");
  const std::string detail = concat(who, "占用着实例锁，", why, "。", remedy);
  std::fprintf(stderr, "Quorlin: %s：%s\n", headline.c_str(), detail.c_str());
  debug_log(concat("single instance: process ", pid, " holds the instance lock but ",
                   stopped ? "is stopped" : "showed no main window within the wait",
                   "; this start tells the user and ends"));
  // Titled apart from the main window, so no start takes the dialog for it.
  windows.show_start_message(concat(config.main_window.title, " 未响应"), headline, detail);
}

}  // namespace

std::filesystem::path instance_lock_path(const AppConfig& config) {
  return user_data_folder() / config.identifier / "instance.lock";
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
  auto opened = open_instance_lock(path);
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
  const auto started = std::chrono::steady_clock::now();
  bool stopped = false;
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
    // A stopped process runs no code, so no window of its can come while this start waits.
    stopped = holder_is_stopped(lock->holder());
    if (stopped || std::chrono::steady_clock::now() - started >= wait) break;
    std::this_thread::sleep_for(kHandOverPoll);
  }
  tell_holder_unresponsive(config, windows, lock->holder(), stopped, wait);
  claim.holder_unresponsive = true;
  return claim;
}

}  // namespace ql
