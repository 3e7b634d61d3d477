#pragma once
// What a start changes in its own environment before any thread runs, so that neither the
// toolkit nor WebKit's sandbox meets a runtime folder it cannot use or a session bus that
// leads nowhere. WebKit's sandbox puts the socket of its D-Bus proxy in the runtime folder
// and hands that folder to bubblewrap: a relative one is not found, one too long for a
// socket's address fails the proxy, and either ends the web view's launcher. A bus address
// whose socket is gone makes the sandbox's bubblewrap leave a Flatpak marker at the root of
// the machine's file system.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment.hpp"
#include "core/result.hpp"

namespace ql {

// The longest runtime folder whose sandbox proxy socket
// (<folder>/webkitgtk/bus-proxy-XXXXXX) still fits a Unix socket's address.
std::size_t longest_sandbox_runtime_folder();

// One change to the environment; no value unsets the variable.
struct EnvironmentChange {
  std::string name;
  std::optional<std::string> value;
  std::string reason;  // for the debug log
};

struct SettledEnvironment {
  std::vector<EnvironmentChange> changes;
  // Set when no runtime folder the sandbox can use was found: why. The web view then runs
  // without its sandbox for this start.
  std::optional<std::string> sandbox_unusable;
};

// Fails, saying why, unless `folder` is an absolute path of an existing folder this process
// may write to, short enough for the sandbox's proxy socket.
Result<void> check_runtime_folder(const std::filesystem::path& folder);

// True when every entry of a D-Bus address is a Unix socket (path= or abstract=) that refuses
// a connection. An address with any other transport (which cannot be checked cheaply) or an
// entry this cannot read counts as leading somewhere.
bool bus_address_leads_nowhere(std::string_view address);

// The changes this start needs, read from `environment`, the file system and the bus sockets
// it names. Changes nothing itself, except that it makes the cache folder (0700) when that is
// to stand in for the runtime folder, as GLib would.
//   - XDG_RUNTIME_DIR unset, relative or unusable: set to the cache folder when that is
//     usable, else left alone and the sandbox is off.
//   - DBUS_SESSION_BUS_ADDRESS leading nowhere: unset.
SettledEnvironment settle_environment(const Environment& environment);

// Applies the changes. Changes the environment: call only while no other thread runs.
void apply_environment_changes(const std::vector<EnvironmentChange>& changes);

}  // namespace ql
