#pragma once
// Windows by label, as the logic sees them. The web-view host implements it on GTK/WebKit;
// tests use a fake. Every call happens on the event-loop thread (threads use run_on_main).
#include <string>

#include "core/json.hpp"

namespace ql {

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  virtual bool exists(const std::string& label) const = 0;
  virtual bool is_visible(const std::string& label) const = 0;
  virtual void show(const std::string& label) = 0;
  virtual void hide(const std::string& label) = 0;
  virtual void unminimize(const std::string& label) = 0;
  virtual void focus(const std::string& label) = 0;

  // Sends a native event addressed to one window (routing by name is the bridge's job).
  virtual void emit_to(const std::string& label, const std::string& event,
                       const json& payload) = 0;
  // Sends an event to every window.
  virtual void emit_all(const std::string& event, const json& payload) = 0;
};

}  // namespace ql
