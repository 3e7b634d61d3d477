/*
 * Takes a snapshot of /proc into two maps, one from pid to record and one from parent to child
 * pids, and answers questions about descent from it. tree() and children() do not look at /proc
 * again, so they may name processes that have ended since. memory_of() reads afresh for each call
 * and finds zeros for those.
 */
#include "process_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string_view>

namespace ql::bench {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// What the file holds, or as much as could be read: a process that ends while its /proc files
// are read makes read() fail with ESRCH, which means "gone", not an error.
std::string read_text(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

// /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may itself hold spaces and brackets,
// so it ends at the last ')'.
bool parse_stat(const std::string& text, ProcessInfo* info) {
  // With "12 (a) b) S 1 12 12" the name is "a) b", the state S, the parent 1 and the session 12.
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  info->name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  // The group is read only to get past it to the session.
  long parent = 0, group = 0, session = 0;
  if (!(rest >> info->state >> parent >> group >> session)) return false;
  info->parent = static_cast<pid_t>(parent);
  info->session = static_cast<pid_t>(session);
  return true;
}

// Arguments in cmdline are separated by NUL bytes, so "/usr/bin/foo", NUL, "-x" gives "foo".
// Kernel threads and zombies have an empty cmdline; the empty result lets read() keep the short
// name from stat.
std::string program_name(pid_t pid) {
  const std::string cmdline = read_text("/proc/" + std::to_string(pid) + "/cmdline");
  const std::string first = cmdline.substr(0, cmdline.find('\0'));
  if (first.empty()) return {};
  const auto slash = first.rfind('/');
  return slash == std::string::npos ? first : first.substr(slash + 1);
}

}  // namespace

ProcessTable ProcessTable::read() {
  ProcessTable table;
  std::unique_ptr<DIR, DirCloser> proc(opendir("/proc"));
  if (!proc) return table;
  while (dirent* entry = readdir(proc.get())) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Drops entries that are not wholly a number, such as "self" or "meminfo".
    if (pid <= 0 || *end != '\0') continue;
    ProcessInfo info;
    info.pid = static_cast<pid_t>(pid);
    if (!parse_stat(read_text("/proc/" + std::string(entry->d_name) + "/stat"), &info)) continue;
    if (std::string name = program_name(info.pid); !name.empty()) info.name = std::move(name);
    table.by_parent_.emplace(info.parent, info.pid);
    table.processes_.emplace(info.pid, std::move(info));
  }
  return table;
}

std::vector<ProcessInfo> ProcessTable::tree(pid_t root) const {
  std::vector<ProcessInfo> found;
  auto it = processes_.find(root);
  if (it == processes_.end() || it->second.state == 'Z') return found;
  found.push_back(it->second);
  // The result doubles as the queue of a breadth-first walk: 10 with children 11 and 12, and 13
  // below 11, gives 10, 11, 12, 13. It is indexed because push_back may move the elements.
  for (std::size_t next = 0; next < found.size(); ++next)
    for (const ProcessInfo& child : children(found[next].pid)) found.push_back(child);
  return found;
}

std::vector<ProcessInfo> ProcessTable::children(pid_t parent) const {
  std::vector<ProcessInfo> found;
  auto [first, last] = by_parent_.equal_range(parent);
  for (auto it = first; it != last; ++it) {
    // at() finds every pid, since read() enters each process in both maps.
    const ProcessInfo& info = processes_.at(it->second);
    if (info.state != 'Z') found.push_back(info);
  }
  return found;
}

MemoryUse memory_of(pid_t pid) {
  std::istringstream rollup(read_text("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  MemoryUse use;
  std::string line;
  // strtol skips the blanks after the field name and stops at the unit, so "Pss:   1234 kB" gives
  // 1234.
  auto value_of = [&line](std::string_view field) {
    return std::strtol(line.c_str() + field.size(), nullptr, 10);
  };
  while (std::getline(rollup, line)) {
    // The match is at the line's start and includes the colon, which keeps out "Pss_Anon:" and
    // "SwapPss:".
    if (line.rfind("Pss:", 0) == 0) use.pss_kib = value_of("Pss:");
    if (line.rfind("Private_Dirty:", 0) == 0) use.dirty_kib = value_of("Private_Dirty:");
  }
  return use;
}

}  // namespace ql::bench
