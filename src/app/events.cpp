/*
 * Routes native events by name, so an event whose name matches no rule goes to the main window.
 */
#include "app/events.hpp"

#include "app/window_catalogue.hpp"

namespace ql {
namespace {

// substr clamps its length, so a text shorter than the prefix compares unequal instead of reading
// past its end.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string event_target(std::string_view name) {
  if (name == "menu-opened") return kFloatMenuWindow;
  if (starts_with(name, "float-")) return kFloatWindow;
  if (starts_with(name, "inplace-")) return kInplaceWindow;
  return kMainWindow;
}

void send_event(WindowHost& windows, const std::string& name, const json& payload) {
  windows.emit_to(event_target(name), name, payload);
  if (starts_with(name, "inplace-")) windows.emit_all(name, payload);
}

}  // namespace ql
