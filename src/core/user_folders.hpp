#pragma once
// The user's folders by the XDG rules, read from the environment on every call (tests and
// restarts change it): an absolute $XDG_*_HOME, else the default below $HOME, else ".".
#include <filesystem>

#include "core/environment.hpp"

namespace ql {

std::filesystem::path user_config_folder();  // $XDG_CONFIG_HOME, else ~/.config
std::filesystem::path user_data_folder();    // $XDG_DATA_HOME, else ~/.local/share
// $XDG_CACHE_HOME, else ~/.cache, as `environment` names them.
std::filesystem::path user_cache_folder(const Environment& environment);

}  // namespace ql
