#pragma once
// Native events: the event's name names the window it is meant for.
#include <string>
#include <string_view>

#include "app/window_host.hpp"
#include "core/json.hpp"

namespace ql {

// "main" for unprefixed names, "float" for "float-…", "inplace" for "inplace-…",
// "float_menu" for "menu-opened".
std::string event_target(std::string_view name);

// Sends the event to the window its name addresses; "inplace-…" events are then sent a
// second time to every window.
void send_event(WindowHost& windows, const std::string& name, const json& payload);

}  // namespace ql
