/*
 * A single counter stamps shows and focus gains, so a larger stamp means later activity.
 */
#include "app/window_activity.hpp"

namespace ql {

void WindowActivity::note(const std::string& label, WindowEvent event) {
  if (event != WindowEvent::shown && event != WindowEvent::focus_gained) return;
  Places& places = places_[label];
  places.active = ++sequence_;
  if (event == WindowEvent::shown) places.shown = places.active;
}

void WindowActivity::forget(const std::string& label) {
  places_.erase(label);
}

// With A shown at 1 and B focused at 2, the answer for A over B is false until A is shown again.
bool WindowActivity::shown_since_active(const std::string& label, const std::string& other) const {
  auto shown = places_.find(label);
  auto active = places_.find(other);
  if (shown == places_.end() || shown->second.shown == 0) return false;
  return active == places_.end() || shown->second.shown > active->second.active;
}

}  // namespace ql
