/*
 * A non-empty address variable settles it; otherwise the runtime directory must hold an entry
 * named bus, and a failed check counts as none.
 */
#include "platform/x11/session_bus.hpp"

#include <cstdlib>
#include <filesystem>

namespace ql::platform::x11 {

bool session_bus_configured() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

}  // namespace ql::platform::x11
