#pragma once
// Playing the event loop in a test: replies and queued work arrive through the default GLib
// main context, which the test thread iterates.
#include <functional>

namespace ql::test {

// Iterates the default main context until done() holds or a generous bound passes; returns
// done(). The bound only keeps a broken build from hanging the suite.
bool pump_until(const std::function<bool()>& done);
// Runs whatever the main context has ready, without waiting.
void pump_ready();

}  // namespace ql::test
