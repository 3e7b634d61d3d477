#pragma once
// The desktop session's D-Bus, where one is configured.
namespace ql::platform::x11 {

// Whether the session names a bus (DBUS_SESSION_BUS_ADDRESS, or $XDG_RUNTIME_DIR/bus). GLib
// and libsecret would otherwise autolaunch a private bus on which no tray host or secret
// store could ever be found.
bool session_bus_configured();

}  // namespace ql::platform::x11
