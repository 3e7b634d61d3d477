#pragma once
// Starting the program at log-in: an XDG autostart entry named Quorlin.
#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

// $XDG_CONFIG_HOME (else ~/.config)/autostart/quorlin.desktop
std::filesystem::path autostart_entry_path();

// The entry's text for a program at `executable`; fails for a path holding control
// characters (they would end the line and let the path write other keys).
Result<std::string> autostart_entry(const std::string& executable);

// Commands. set_autostart resolves with the value asked for once the entry is written or
// removed; it rejects with the system's text when the program's own path cannot be found (or
// cannot be written into an entry) or the entry cannot be written or removed.
Result<json> set_autostart(bool enabled);
Result<json> get_autostart();

}  // namespace ql
