/*
 * Resolves the three folders by one rule, xdg_folder, and only names them: nothing is created or
 * checked on disk. The config and data folders ask the process environment at each call, while the
 * cache folder asks the Environment it is handed.
 */
#include "core/user_folders.hpp"

#include <cstdlib>
#include <optional>
#include <string>

namespace ql {
namespace {

// A relative $XDG_*_HOME is no folder by the XDG rules: it is ignored.
std::filesystem::path xdg_folder(const std::optional<std::string>& xdg,
                                 const std::optional<std::string>& home,
                                 const std::filesystem::path& below_home) {
  // An empty value fails this test too, so it counts as unset.
  if (xdg && xdg->starts_with('/')) return *xdg;
  if (home && !home->empty()) return std::filesystem::path(*home) / below_home;
  return ".";
}

// Copied into a string, since a later change of the environment may invalidate getenv's pointer.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

std::filesystem::path user_config_folder() {
  return xdg_folder(variable("XDG_CONFIG_HOME"), variable("HOME"), ".config");
}

std::filesystem::path user_data_folder() {
  return xdg_folder(variable("XDG_DATA_HOME"), variable("HOME"),
                    std::filesystem::path(".local") / "share");
}

std::filesystem::path user_cache_folder(const Environment& environment) {
  return xdg_folder(environment.get("XDG_CACHE_HOME"), environment.get("HOME"), ".cache");
}

}  // namespace ql
