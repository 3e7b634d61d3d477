/*
 * Starts from the number of CPUs the scheduler lets the thread run on and lets a cgroup quota
 * lower that number, never raise it. The v2 file is tried first and the v1 pair only when it
 * yields no quota. A file that cannot be read or parsed ends as an empty optional, so a failure
 * leaves the count as it was.
 */
#include "core/usable_cores.hpp"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace ql {
namespace {

// The whole text has to be one integer: "max", "" and "100 " all give nullopt, because from_chars
// must stop exactly at the end.
std::optional<double> number_in(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return static_cast<double>(value);
}

// A file that does not open gives "", which the parsers above and below turn into nullopt.
std::string first_line_of(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// cgroup v1 keeps the quota and its period in two files; -1 is no quota.
std::optional<double> cores_of_cfs_quota() {
  const auto quota = number_in(first_line_of("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"));
  const auto period = number_in(first_line_of("/sys/fs/cgroup/cpu/cpu.cfs_period_us"));
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return *quota / *period;
}

}  // namespace

std::optional<double> cores_of_cpu_max(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  const std::size_t gap = text.find(' ');
  if (gap == std::string_view::npos) return std::nullopt;
  const auto quota = number_in(text.substr(0, gap));
  const auto period = number_in(text.substr(gap + 1));
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return *quota / *period;
}

std::size_t usable_cores() {
  // hardware_concurrency may return 0 when the count is unknown.
  std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    cores = std::max(1, CPU_COUNT(&set));
  }
  auto quota = cores_of_cpu_max(first_line_of("/sys/fs/cgroup/cpu.max"));
  if (!quota) quota = cores_of_cfs_quota();
  // A quota of 1.5 cores counts as 2 and one of 0.5 as 1.
  if (quota) cores = std::min(cores, static_cast<std::size_t>(std::max(1.0, std::ceil(*quota))));
  return cores;
}

}  // namespace ql
