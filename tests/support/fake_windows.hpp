#pragma once
// Windows as plain records for tests of the logic above the web-view host: which exist,
// which are visible, and every operation and event asked for, in order.
#include <map>
#include <string>
#include <vector>

#include "app/window_host.hpp"

namespace ql::test {

class FakeWindows : public WindowHost {
 public:
  struct Sent {
    std::string to;  // a label, or "*" for every window
    std::string name;
    json payload;
    bool operator==(const Sent&) const = default;
  };

  std::map<std::string, bool> visible;  // label -> visible; present = exists
  std::vector<std::string> log;         // "show main", "create quick", ...
  std::vector<WindowSpec> built;
  std::vector<Sent> sent;

  bool create(const WindowSpec& spec) override {
    if (visible.count(spec.label)) return false;
    built.push_back(spec);
    visible[spec.label] = spec.visible;
    log.push_back("create " + spec.label);
    return true;
  }
  bool exists(const std::string& label) const override { return visible.count(label) > 0; }
  bool is_visible(const std::string& label) const override {
    auto it = visible.find(label);
    return it != visible.end() && it->second;
  }
  void show(const std::string& label) override { change("show", label, true); }
  void hide(const std::string& label) override { change("hide", label, false); }
  void unminimize(const std::string& label) override { log.push_back("unminimize " + label); }
  void focus(const std::string& label) override { log.push_back("focus " + label); }
  void focus_view(const std::string& label) override { log.push_back("focus_view " + label); }
  bool shown_since_active(const std::string& label, const std::string& other) const override {
    auto shown = shown_at.find(label);
    auto active = active_at.find(other);
    return shown != shown_at.end() && (active == active_at.end() || shown->second > active->second);
  }
  // The window gained the focus (as the desktop would report it).
  void gain_focus(const std::string& label) { active_at[label] = ++sequence; }
  void emit_to(const std::string& label, const std::string& name, const json& payload) override {
    sent.push_back({label, name, payload});
  }
  void emit_all(const std::string& name, const json& payload) override {
    sent.push_back({"*", name, payload});
  }

 private:
  void change(const char* what, const std::string& label, bool now_visible) {
    log.push_back(std::string(what) + " " + label);
    if (visible.count(label)) visible[label] = now_visible;
    if (now_visible) shown_at[label] = active_at[label] = ++sequence;
  }

  std::map<std::string, int> shown_at, active_at;
  int sequence = 0;
};

}  // namespace ql::test
