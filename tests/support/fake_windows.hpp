#pragma once
// Windows as plain records for tests of the logic above the web-view host: which exist,
// which are visible, and every operation and event asked for, in order.
#include <map>
#include <string>
#include <vector>

#include "app/window_activity.hpp"
#include "app/window_host.hpp"
#include "core/once_gate.hpp"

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
  std::map<std::string, bool> minimized;
  std::vector<std::string> log;  // "show main", "create quick", ...
  std::vector<WindowSpec> built;
  std::vector<Sent> sent;
  // Outer rectangles (physical) of the windows that report one; built windows get theirs.
  std::map<std::string, WindowFrame> frames;

  // Held shut, the main page has not loaded yet until the test opens it.
  bool hold_main_page = false;
  OnceGate main_page_loaded;

  void when_main_page_loaded(std::function<void()> then) override {
    if (hold_main_page)
      main_page_loaded.when_open(std::move(then));
    else
      then();
  }
  bool create(const WindowSpec& spec) override {
    if (visible.count(spec.label)) return false;
    built.push_back(spec);
    visible[spec.label] = spec.visible;
    frames[spec.label] = {spec.x.value_or(0), spec.y.value_or(0), spec.width, spec.height, 1.0};
    log.push_back("create " + spec.label);
    return true;
  }
  bool exists(const std::string& label) const override { return visible.count(label) > 0; }
  bool is_visible(const std::string& label) const override {
    auto it = visible.find(label);
    return it != visible.end() && it->second;
  }
  bool is_minimized(const std::string& label) const override {
    auto it = minimized.find(label);
    return it != minimized.end() && it->second;
  }
  void show(const std::string& label) override { change("show", label, true); }
  void hide(const std::string& label) override { change("hide", label, false); }
  void unminimize(const std::string& label) override {
    log.push_back("unminimize " + label);
    minimized.erase(label);
  }
  void focus(const std::string& label) override { log.push_back("focus " + label); }
  void focus_view(const std::string& label) override { log.push_back("focus_view " + label); }
  std::optional<WindowFrame> frame(const std::string& label) const override {
    auto it = frames.find(label);
    if (!exists(label) || it == frames.end()) return std::nullopt;
    return it->second;
  }
  void move(const std::string& label, int x, int y) override {
    log.push_back("move " + label + " " + std::to_string(x) + "," + std::to_string(y));
    if (auto it = frames.find(label); it != frames.end()) {
      it->second.x = x;
      it->second.y = y;
    }
  }
  void resize(const std::string& label, int width, int height) override {
    log.push_back("resize " + label + " " + std::to_string(width) + "x" + std::to_string(height));
    if (auto it = frames.find(label); it != frames.end()) {
      it->second.width = static_cast<int>(width * it->second.scale);
      it->second.height = static_cast<int>(height * it->second.scale);
    }
  }
  void set_frame(const std::string& label, int x, int y, int width, int height) override {
    log.push_back("frame " + label + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                  std::to_string(width) + "x" + std::to_string(height));
  }
  void close(const std::string& label) override {
    log.push_back("close " + label);
    visible.erase(label);
  }
  bool shown_since_active(const std::string& label, const std::string& other) const override {
    return activity.shown_since_active(label, other);
  }
  // The window gained the focus (as the desktop would report it).
  void gain_focus(const std::string& label) { activity.note(label, WindowEvent::focus_gained); }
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
    if (now_visible) activity.note(label, WindowEvent::shown);
  }

  WindowActivity activity;
};

}  // namespace ql::test
