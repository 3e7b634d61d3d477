#pragma once
// How the program reacts to its windows being closed or losing and gaining the focus.
#include <cstdint>
#include <string>

#include "shell/app.hpp"

namespace ql {

// shown: the window was mapped, by the program or brought back by the desktop.
enum class WindowEvent { close_requested, focus_gained, focus_lost, shown };

enum class PolicyAction {
  none,                    // the shell's default (a close request closes)
  prevent_close_and_hide,  // keep the window, hide it
  hide_quick,              // hide the quick window when it exists
  hide_window,             // hide the window the event came from
};

// A focus loss of the quick menu is ignored for this long after it opened (0..350 ms).
inline constexpr std::uint64_t kFloatMenuGraceMs = 351;

PolicyAction window_policy(const std::string& label, WindowEvent event, bool quitting,
                           std::uint64_t now, std::uint64_t float_menu_opened_at);

// Carries the policy out; returns true when a close request must be prevented.
bool on_window_event(App& app, const std::string& label, WindowEvent event);

}  // namespace ql
