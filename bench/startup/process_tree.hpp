#pragma once
// The process table as /proc shows it: who descends from whom, and how much memory each
// process holds (its proportional set size, so pages shared between processes count once).
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace ql::bench {

struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t session = 0;
  char state = '?';
  std::string name;  // file name of argv[0], else the kernel's short name
};

class ProcessTable {
 public:
  // A snapshot of every process visible now.
  static ProcessTable read();

  // `root` and every process below it (root first); zombies are left out.
  std::vector<ProcessInfo> tree(pid_t root) const;

  // The processes whose parent is `parent`; zombies are left out.
  std::vector<ProcessInfo> children(pid_t parent) const;

 private:
  std::map<pid_t, ProcessInfo> processes_;
  std::multimap<pid_t, pid_t> by_parent_;
};

// One process's memory in KiB, from /proc/<pid>/smaps_rollup; all zero when it is gone.
struct MemoryUse {
  long pss_kib = 0;  // proportional set size: shared pages split among all their users
  // Pages this process wrote and shares with nobody: heap, stacks, relocated library data.
  // Unlike PSS, it does not move when other programs on the machine map the same libraries.
  long dirty_kib = 0;
};
MemoryUse memory_of(pid_t pid);

}  // namespace ql::bench
