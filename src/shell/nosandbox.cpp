/*
 * Decides at start-up whether the web engine runs without its sandbox. decide_sandbox tries the
 * environment override, the marker file and the missing runtime folder in that order, and the
 * first match sets degraded_mode and the engine's variables. It has to run before the engine reads
 * its environment and before other threads do, since setenv is not synchronised with getenv.
 */
#include "shell/nosandbox.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_state.hpp"
#include "core/atomic_file.hpp"
#include "core/debug_log.hpp"
#include "core/user_folders.hpp"

namespace ql {
namespace {

constexpr const char* kAppFolder = "com.quorlin.desktop";

}  // namespace

std::filesystem::path nosandbox_marker_path() {
  return user_data_folder() / kAppFolder / ".nosandbox";
}

Result<void> write_nosandbox_marker(const std::filesystem::path& path) {
  return write_file_atomically(path, "1", 0600);
}

bool is_valid_port(const char* text) {
  // Five digits at most keep the sum below 100000, so it cannot overflow; "65536" passes here but
  // fails the range check, and "+80" fails at its sign.
  if (!text || !*text || std::strlen(text) > 5) return false;
  long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
  }
  return value >= 1 && value <= 65535;
}

bool inspector_enabled() {
  // A valid port alone is not enough: degraded_mode is set in apply_nosandbox_args, so ask only
  // after decide_sandbox.
  return degraded_mode && is_valid_port(std::getenv("QL_CDP_PORT"));
}

std::vector<std::pair<std::string, std::string>> nosandbox_variables() {
  std::vector<std::pair<std::string, std::string>> variables;
  std::string args = "--no-sandbox";
  const char* port = std::getenv("QL_CDP_PORT");
  // An empty value counts as unset and is not logged. A bad port loses only the inspector
  // settings; the sandbox variables below are still added.
  if (port && *port) {
    if (is_valid_port(port)) {
      args += std::string(" --remote-debugging-port=") + port + " --remote-allow-origins=*";
      // The inspector listens on loopback only, never on every interface.
      variables.emplace_back("WEBKIT_INSPECTOR_HTTP_SERVER", std::string("127.0.0.1:") + port);
    } else {
      debug_log("nosandbox: QL_CDP_PORT ignored: not a port number");
    }
  }
  variables.emplace_back("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", args);
  variables.emplace_back("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1");
  return variables;
}

void apply_nosandbox_args() {
  degraded_mode = true;
  // The final 1 replaces values inherited from the environment.
  for (const auto& [name, value] : nosandbox_variables()) setenv(name.c_str(), value.c_str(), 1);
}

SandboxChoice decide_sandbox(const std::optional<std::string>& runtime_folder_unusable) {
  const char* forced = std::getenv("QL_FORCE_NOSANDBOX");
  // Only the exact text "1" forces this; "true" or "0" falls through to the marker.
  if (forced && std::strcmp(forced, "1") == 0) {
    apply_nosandbox_args();
    std::fputs("Quorlin: QL_FORCE_NOSANDBOX=1 → --no-sandbox\n", stderr);
    return SandboxChoice::forced;
  }
  struct stat info {};
  // The marker counts by existing; its content is not read.
  if (::stat(nosandbox_marker_path().c_str(), &info) == 0) {
    apply_nosandbox_args();
    std::fputs("Quorlin: 检测到降级标记 → --no-sandbox\n", stderr);
    return SandboxChoice::marker;
  }
  // For this start only: the next one may well have a runtime folder again.
  if (runtime_folder_unusable) {
    apply_nosandbox_args();
    std::fprintf(stderr, "Quorlin: 没有沙箱可用的运行时目录（%s）→ --no-sandbox\n",
                 runtime_folder_unusable->c_str());
    return SandboxChoice::no_runtime_folder;
  }
  return SandboxChoice::sandboxed;
}

}  // namespace ql
