#include "core/user_folders.hpp"

#include <cstdlib>

namespace ql {
namespace {

std::filesystem::path xdg_folder(const char* variable, const std::filesystem::path& below_home) {
  if (const char* xdg = std::getenv(variable); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / below_home;
  return ".";
}

}  // namespace

std::filesystem::path user_config_folder() {
  return xdg_folder("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path user_data_folder() {
  return xdg_folder("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

std::filesystem::path user_runtime_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
    return runtime;
  return xdg_folder("XDG_CACHE_HOME", ".cache");
}

}  // namespace ql
