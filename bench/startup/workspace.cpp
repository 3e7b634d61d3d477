/*
 * Ties a folder's lifetime to an object: root is set only once the folder exists, so a failed
 * creation leaves nothing new to delete.
 */
#include "workspace.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ql::bench {

Workspace::~Workspace() {
  std::error_code ignored;
  if (!root.empty() && !keep) std::filesystem::remove_all(root, ignored);
}

bool create_workspace(Workspace& workspace, const std::string& prefix, std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp fills in the X's inside pattern itself.
  if (!mkdtemp(pattern.data())) {
    *error = "mkdtemp " + pattern + ": " + std::strerror(errno);
    return false;
  }
  workspace.root = pattern;
  return true;
}

}  // namespace ql::bench
