#pragma once
// A private folder for one benchmark run: each program's home and the bus live below it. It is
// removed at the end unless kept (to look at the programs' output.log files).
#include <filesystem>
#include <string>

namespace ql::bench {

struct Workspace {
  std::filesystem::path root;
  bool keep = false;
  ~Workspace();
};

// Makes `workspace.root` a new folder named `prefix`-XXXXXX in $TMPDIR, else /tmp.
bool create_workspace(Workspace& workspace, const std::string& prefix, std::string* error);

}  // namespace ql::bench
