#pragma once
// Where captured and copied texts are shown: the floating panel while it is open, else the
// main window. Callable from any thread; window calls run on the loop.
#include <string>

#include "app/app.hpp"

namespace ql {

// "float" when the panel mode is on and the float window exists and is visible; else
// "main". Only reads; a visibility query that does not answer counts as not visible.
std::string event_target_window(App& app);

// Sends the event to the float window as it is, or shows the main window first and then
// sends it there. The events keep the order in which they were sent.
void send_to_float(App& app, const std::string& event, const std::string& text);
void show_main_and_send(App& app, const std::string& event, const std::string& text);

}  // namespace ql
