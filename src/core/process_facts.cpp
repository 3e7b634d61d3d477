/*
 * Takes a process's facts from /proc as they stand at the moment of the call. The command line
 * falls back on the name in the stat line, and a process that has ended gives an empty result, not
 * an error.
 */
#include "core/process_facts.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace ql {

std::optional<ProcessStat> read_process_stat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // "pid (name) state ppid ...": the name may itself hold blanks and brackets.
  const auto open = line.find('(');
  // The last bracket ends the name, since only the state and numbers follow it: "7 (a) b) S 1"
  // gives the name "a) b".
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcessStat stat;
  stat.name = line.substr(open + 1, close - open - 1);
  long parent = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %ld", &stat.state, &parent) != 2)
    return std::nullopt;
  stat.parent = static_cast<pid_t>(parent);
  return stat;
}

bool is_stopped(const ProcessStat& stat) {
  return stat.state == 'T' || stat.state == 't';
}

std::string process_command_line(pid_t pid, std::size_t limit) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  // Kernel threads and zombies have an empty cmdline but still a name.
  if (text.empty()) {
    const auto stat = read_process_stat(pid);
    return stat ? stat->name : "";
  }
  if (text.size() <= limit) return text;
  // Cut on a character's first byte, so the text stays UTF-8.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // The mark's three bytes come on top of `limit`.
  return text.substr(0, end) + "…";
}

}  // namespace ql
