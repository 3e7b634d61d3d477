#include "app/storage_process.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "core/concat.hpp"

namespace ql {
namespace {

// The kernel keeps the first 15 bytes of a command name.
constexpr std::string_view kNetworkProcessName = "WebKitNetworkPr";

// "pid:start time" when the stat line is of a network process whose parent is `parent`.
std::string identity_of(const std::string& pid, const std::string& stat, pid_t parent) {
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  if (std::string_view(stat).substr(open + 1, close - open - 1) != kNetworkProcessName) return {};
  // After the name: state, parent, ...; the start time is the 20th field from there.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  std::string start;
  for (int i = 0; i < 20 && fields >> field; ++i) {
    if (i == 1 && field != std::to_string(parent)) return {};
    if (i == 19) start = field;
  }
  return start.empty() ? std::string() : concat(pid, ":", start);
}

}  // namespace

std::string network_process_identity() {
  const pid_t self = ::getpid();
  std::error_code ec;
  for (std::filesystem::directory_iterator entry("/proc", ec), end; !ec && entry != end;
       entry.increment(ec)) {
    const std::string pid = entry->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry->path() / "stat");
    std::string stat;
    if (!std::getline(file, stat)) continue;  // ended meanwhile
    if (std::string identity = identity_of(pid, stat, self); !identity.empty()) return identity;
  }
  return {};
}

}  // namespace ql
