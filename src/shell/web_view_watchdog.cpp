/*
 * Notices that no web process came up after the start and restarts the program with the no-sandbox
 * launch variables. The watchdog sleeps, asks its probe, and on failure writes the marker, sets
 * degraded_mode and calls restart_self, which does not return. The new process finds its
 * predecessor's id in the environment and waits for it to end. With degraded_mode already set, the
 * watchdog only reports the failure, which keeps restarts from repeating.
 */
#include "shell/web_view_watchdog.hpp"

#include <dirent.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>

#include "app/app_state.hpp"
#include "core/gobject_ptr.hpp"
#include "core/process_facts.hpp"
#include "shell/nosandbox.hpp"

namespace ql {
namespace {

constexpr const char* kRestartedFrom = "QL_RESTARTED_FROM_PID";
constexpr auto kParentExitWait = std::chrono::seconds(10);

// WebKitWebProcess has 16 characters, so its command name reads "WebKitWebProces". bwrap counts
// too: it launches the sandboxed web process and is then the direct child.
bool is_web_process_name(std::string_view comm) {
  // The kernel keeps 15 characters of a command name.
  return comm == "WebKitWebProces" || comm == "WebKitWebProcess" || comm == "bwrap";
}

void write_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// args only borrows the strings of argv, which must live through the call, and ends with the null
// pointer GLib needs. error_text is written on failure only.
bool spawn_detached(const std::vector<std::string>& argv, gchar** envp, bool own_session,
                    std::string& error_text) {
  std::vector<gchar*> args;
  for (const auto& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
  args.push_back(nullptr);
  GError* error = nullptr;
  // Its own session, so the new process does not end with this one's terminal or group.
  GSpawnChildSetupFunc setup = own_session ? +[](gpointer) { setsid(); } : nullptr;
  const gboolean started =
      g_spawn_async(nullptr, args.data(), envp, G_SPAWN_DEFAULT, setup, nullptr, nullptr, &error);
  const GErrorPtr failure(error);
  if (!started) error_text = failure ? failure->message : "unknown error";
  return started;
}

}  // namespace

// Looks at direct children only. An unreadable /proc gives false, the same answer as no web
// process.
bool has_web_process_child(pid_t parent) {
  std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
  if (!proc) return false;
  while (dirent* entry = readdir(proc.get())) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    // A process can end between the listing and this read; its empty result is skipped.
    const auto stat = read_process_stat(static_cast<pid_t>(std::atol(entry->d_name)));
    if (stat && stat->parent == parent && is_web_process_name(stat->name)) return true;
  }
  return false;
}

void restart_self(const std::vector<std::string>& argv) {
  std::error_code ec;
  // The link gives the running program's path whatever argv[0] or the current folder is. On
  // failure the path is empty, which is tested before spawning.
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  std::vector<std::string> args = argv;
  if (args.empty()) args.emplace_back(program);
  args[0] = program;

  // The child's environment is built apart: setenv while other threads run is not safe.
  gchar** envp = g_get_environ();
  // g_environ_setenv may move the array, so its result must replace the old pointer.
  for (const auto& [name, value] : nosandbox_variables())
    envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
  const GStrvPtr environment(
      g_environ_setenv(envp, kRestartedFrom, std::to_string(getpid()).c_str(), TRUE));

  std::string first_error, second_error;
  // Tries with a new session first, then once more without one; an empty path skips both.
  if (program.empty() || (!spawn_detached(args, environment.get(), true, first_error) &&
                          !spawn_detached(args, environment.get(), false, second_error))) {
    write_line("Quorlin: 重启失败: " +
               (second_error.empty() ? (first_error.empty() ? "no program path" : first_error)
                                     : second_error));
  }
  // _exit flushes no stdio buffers and runs no exit handlers, so the output is flushed by hand
  // first.
  std::fflush(nullptr);
  _exit(0);
}

void web_view_startup_watchdog(WatchdogOptions options) {
  std::this_thread::sleep_for(options.delay);
  // An unset probe counts as no web process.
  if (options.web_process_running && options.web_process_running()) return;
  if (degraded_mode) {
    write_line("Quorlin: 降级模式下 WebView2 仍未能启动，放弃自动重启");
    return;
  }
  write_line("Quorlin: WebView2 未能启动（疑似 sandbox 卡死），写降级标记并自动重启…");
  const auto marker = nosandbox_marker_path();
  std::error_code ec;
  std::filesystem::create_directories(marker.parent_path(), ec);
  // A failed write does not stop the restart: the child gets the launch variables through its
  // environment.
  [[maybe_unused]] auto written = write_nosandbox_marker(marker);
  degraded_mode = true;
  restart_self(options.argv);
}

void wait_for_restarted_parent() {
  const char* from = std::getenv(kRestartedFrom);
  if (!from) return;
  const pid_t parent = static_cast<pid_t>(std::atol(from));
  const auto deadline = std::chrono::steady_clock::now() + kParentExitWait;
  // Signal 0 only tests that the process exists. Text that is no number gives 0, and the parent >
  // 0 test keeps kill from addressing process groups.
  while (parent > 0 && kill(parent, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
    const auto stat = read_process_stat(parent);
    // A zombie still answers kill, so without this test the wait could last the full ten seconds.
    if (!stat || stat->state == 'Z') break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Removed so that processes started later do not inherit the id. This changes the environment:
  // call before other threads start.
  unsetenv(kRestartedFrom);
}

WatchdogOptions default_watchdog_options(std::vector<std::string> argv) {
  WatchdogOptions options;
  options.argv = std::move(argv);
  const pid_t self = getpid();
  options.web_process_running = [self] { return has_web_process_child(self); };
#if QUORLIN_TEST_HOOKS
  if (const char* delay = std::getenv("QL_TEST_WATCHDOG_DELAY_MS"))
    options.delay = std::chrono::milliseconds(std::atol(delay));
  if (const char* probe = std::getenv("QL_TEST_WATCHDOG_PROBE")) {
    // Any value but "present" makes the probe report no web process.
    const bool present = std::string_view(probe) == "present";
    options.web_process_running = [present] { return present; };
  }
#endif
  return options;
}

}  // namespace ql
