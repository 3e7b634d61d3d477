/*
 * Resolves the /proc/self/exe link, so without a readable /proc the answer is nullopt, not an
 * exception.
 */
#include "core/current_executable.hpp"

#include <system_error>

namespace ql {

std::optional<std::filesystem::path> current_executable() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

}  // namespace ql
