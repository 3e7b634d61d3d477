#include "trial.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "child_process.hpp"
#include "core/startup_mark.hpp"

namespace ql::bench {
namespace {

namespace fs = std::filesystem;

fs::path home_of(const Program& p) {
  return p.folder / "home";
}
fs::path runtime_of(const Program& p) {
  return p.folder / "runtime";
}
fs::path tmp_of(const Program& p) {
  return p.folder / "tmp";
}
fs::path output_of(const Program& p) {
  return p.folder / "output.log";
}

// What the program wrote from offset on (each start appends to the same file).
std::string output_since(const Program& p, std::uintmax_t offset) {
  std::ifstream in(output_of(p), std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Our helpers run in sessions of their own; so do the services the bus starts for the
// programs (the accessibility bus), which stay up for every run as on a desktop.
bool is_infrastructure(const ProcessInfo& info, const TrialSettings& settings) {
  const auto& ours = settings.infrastructure;
  return std::find(ours.begin(), ours.end(), info.session) != ours.end();
}

// Helpers the program left behind: its ended children were handed to us (we are their
// subreaper), so they are our children now, with their own trees below them.
std::vector<ProcessInfo> leftovers(const TrialSettings& settings) {
  const ProcessTable table = ProcessTable::read();
  std::vector<ProcessInfo> found;
  for (const ProcessInfo& child : table.children(getpid())) {
    if (is_infrastructure(child, settings)) continue;
    for (const ProcessInfo& info : table.tree(child.pid)) found.push_back(info);
  }
  return found;
}

// Collects ended children, so leftovers that have ended stop showing up as zombies.
void reap_ended_children() {
  int status = 0;
  while (waitpid(-1, &status, WNOHANG) > 0) {
  }
}

// The web processes notice their parent is gone and end on their own; what is still there
// after the grace time is killed.
void end_leftovers(const TrialSettings& settings, TrialResult* result) {
  const auto deadline = Clock::now() + settings.stop_grace;
  while (Clock::now() < deadline) {
    reap_ended_children();
    if (leftovers(settings).empty()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (const ProcessInfo& info : leftovers(settings)) {
    kill(info.pid, SIGKILL);
    ++result->killed;
  }
  const auto kill_deadline = Clock::now() + settings.stop_grace;
  while (Clock::now() < kill_deadline && !leftovers(settings).empty()) {
    reap_ended_children();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::vector<std::string> environment_for(const Program& program, const XServer& x,
                                         const TrialSettings& settings) {
  const fs::path home = home_of(program);
  std::vector<std::string> env = {
      "PATH=/usr/local/bin:/usr/bin:/bin",
      "LANG=C.UTF-8",
      "HOME=" + home.string(),
      "XDG_CONFIG_HOME=" + (home / ".config").string(),
      "XDG_DATA_HOME=" + (home / ".local" / "share").string(),
      "XDG_CACHE_HOME=" + (home / ".cache").string(),
      "XDG_STATE_HOME=" + (home / ".local" / "state").string(),
      "XDG_RUNTIME_DIR=" + runtime_of(program).string(),
      "TMPDIR=" + tmp_of(program).string(),
      "DISPLAY=" + x.display_name(),
      "DBUS_SESSION_BUS_ADDRESS=" + settings.bus_address,
      "GDK_BACKEND=x11",
      // As in the end-to-end sessions: no GTK accessibility bridge.
      "NO_AT_BRIDGE=1",
  };
  for (const std::string& entry : settings.extra_env) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(entry);
  }
  return env;
}

std::optional<pid_t> launch(const Program& program, const XServer& x, const TrialSettings& settings,
                            std::string* error) {
  SpawnOptions options;
  options.argv = {program.path};
  options.argv.insert(options.argv.end(), program.args.begin(), program.args.end());
  options.env = environment_for(program, x, settings);
  options.output_path = output_of(program).string();
  return spawn(options, error);
}

// SIGTERM first, as a user's session would; SIGKILL only for what does not end by itself.
// `pid` must not have been reaped yet, so it cannot name another process by now.
void stop_program(pid_t pid, const TrialSettings& settings, TrialResult* result) {
  kill(pid, SIGTERM);
  auto status = wait_exit(pid, Clock::now() + settings.stop_grace);
  if (!status) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    ++result->killed;
    status = wait_exit(pid, Clock::now() + settings.stop_grace);
  }
  result->clean_exit = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  end_leftovers(settings, result);
}

bool prepare_folders(const Program& program, std::string* error) {
  const fs::path home = home_of(program);
  std::error_code failed;
  for (const fs::path& dir : {home / ".config", home / ".local" / "share", home / ".cache",
                              home / ".local" / "state", runtime_of(program), tmp_of(program)}) {
    fs::create_directories(dir, failed);
    if (failed) {
      *error = "cannot create " + dir.string() + ": " + failed.message();
      return false;
    }
  }
  // The runtime folder must be private, or GLib and WebKit refuse to use it.
  fs::permissions(runtime_of(program), fs::perms::owner_all, failed);
  return true;
}

TrialResult run_trial(XServer& x, const Program& program, const TrialSettings& settings) {
  TrialResult result;
  x.drain();
  if (x.has_top_level(program.title)) {
    result.error = "a window titled \"" + program.title + "\" is already open";
    return result;
  }

  std::error_code no_output;
  std::uintmax_t output_start = fs::file_size(output_of(program), no_output);
  if (no_output) output_start = 0;
  const Clock::time_point started = Clock::now();
  std::string error;
  const auto pid = launch(program, x, settings, &error);
  if (!pid) {
    result.error = error;
    return result;
  }

  int early_status = 0;
  bool ended_early = false;
  const auto mapped = x.wait_for_map(program.title, started + settings.map_limit, [&] {
    ended_early = has_exited(*pid, &early_status);
    return !ended_early;
  });
  if (!mapped) {
    result.error =
        ended_early ? "ended before its window was mapped (" + describe_status(early_status) + ")"
                    : "no window was mapped in time";
    if (ended_early)
      end_leftovers(settings, &result);
    else
      stop_program(*pid, settings, &result);
    return result;
  }
  result.startup_ms = std::chrono::duration<double, std::milli>(mapped->at - started).count();

  // Idle means: window shown, page loaded, start-up work done; a fixed wait, the same for both.
  const auto settle_end = mapped->at + settings.settle;
  std::optional<Clock::time_point> painted;
  while (Clock::now() < settle_end) {
    x.drain();
    if (has_exited(*pid, &early_status)) {
      result.error = "ended while settling (" + describe_status(early_status) + ")";
      end_leftovers(settings, &result);
      return result;
    }
    if (!painted && x.shows_content(mapped->window)) painted = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(painted ? 50 : 10));
  }
  if (painted)
    result.first_paint_ms = std::chrono::duration<double, std::milli>(*painted - started).count();

  // The steady clock is the monotonic clock the line is written in.
  if (const auto answered = first_page_answer_ms(output_since(program, output_start)))
    result.first_answer_ms =
        *answered - std::chrono::duration<double, std::milli>(started.time_since_epoch()).count();

  for (const ProcessInfo& info : ProcessTable::read().tree(*pid)) {
    const MemoryUse use = memory_of(info.pid);
    ProcessGroupUse& group = result.by_process[info.name];
    ++group.count;
    for (MemoryUse* sum : {&result.memory, &group.memory}) {
      sum->pss_kib += use.pss_kib;
      sum->dirty_kib += use.dirty_kib;
    }
  }

  stop_program(*pid, settings, &result);
  // The server drops the window when the program's connection closes; the next start must
  // not find it, or the program would hand over to a ghost.
  if (!x.wait_for_destroy(mapped->window, Clock::now() + settings.stop_grace) &&
      x.has_top_level(program.title)) {
    result.error = "its window outlived the process";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace ql::bench
