#pragma once
// Single-instance hand-over on X11: a running instance is found by its main window's title,
// confirmed through /proc, and asked, through a client message its own loop handles, to come to the
// front.
#include <string>

namespace ql::platform {

// Name of the client-message atom the running instance listens for on its main window.
inline constexpr const char* kActivateAtom = "_QUORLIN_ACTIVATE";
// Name of the property (CARDINAL, the process id) that marks a running instance's main window.
inline constexpr const char* kInstancePidAtom = "_QUORLIN_PID";

// Looks through all top-level windows of the display (unmapped ones count, window-manager
// frames are looked into) for one whose _NET_WM_NAME or WM_NAME is exactly `title`, whose
// _QUORLIN_PID names a process, and whose client is this user's running copy of this program. When
// found: sends it the activate message and a _NET_ACTIVE_WINDOW request, returns true. A titled
// window of anyone else is left alone.
bool bring_window_to_front_by_title(const std::string& title);

}  // namespace ql::platform
