#pragma once
// The user's folders by the XDG rules, read from the environment on every call (tests and
// restarts change it): an absolute $XDG_*_HOME, else the default below $HOME, else ".".
#include <filesystem>

namespace ql {

std::filesystem::path user_config_folder();  // $XDG_CONFIG_HOME, else ~/.config
std::filesystem::path user_data_folder();    // $XDG_DATA_HOME, else ~/.local/share
// The user's runtime folder, private to the user and emptied at log-out: $XDG_RUNTIME_DIR,
// else the cache folder ($XDG_CACHE_HOME, else ~/.cache), as GLib falls back.
std::filesystem::path user_runtime_folder();

}  // namespace ql
