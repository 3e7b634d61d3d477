#pragma once
// Windows by label on GTK/WebKit: creates page windows, routes their messages to the command
// handler or to the window operations, and delivers native events to pages.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/command.hpp"
#include "app/window_activity.hpp"
#include "app/window_host.hpp"
#include "host/page_window.hpp"
#include "host/web_context.hpp"
#include "platform/speech.hpp"
#include "platform/windows.hpp"

namespace ql::host {

class WebHost : public WindowHost {
 public:
  // Answers a page's command call; returns false for a name that is not a command.
  using CommandHandler = std::function<bool(CommandCall)>;

  // The first four as WebContext takes them; speech reads aloud for pages, window_system
  // raises windows.
  WebHost(const AppConfig& config, bool sandboxed, bool inspector_enabled,
          std::shared_ptr<PageKeysLookup> page_keys,
          const std::optional<std::filesystem::path>& page_font_folder, platform::Speech& speech,
          platform::WindowSystem& window_system);
  ~WebHost() override;

  void set_command_handler(CommandHandler handler) { on_command_ = std::move(handler); }
  // Decides close requests and reacts to focus changes of every window; true prevents a close.
  using WindowEventHandler = std::function<bool(const std::string& label, WindowEvent event)>;
  void set_window_event_handler(WindowEventHandler handler) {
    on_window_event_ = std::move(handler);
  }
  // Called after a window was closed for real.
  void set_closed_handler(std::function<void(const std::string&)> handler) {
    on_closed_ = std::move(handler);
  }
  // Receives every address a page opens as a new browsing context outside its own pages.
  void set_link_handler(PageWindow::LinkHandler handler) { on_link_ = std::move(handler); }

  // Creates a window; a label that already exists is refused (nullptr).
  PageWindow* create_window(const WindowSpec& spec);
  PageWindow* find(const std::string& label) const;
  void destroy_window(const std::string& label);

  WebContext& context() { return context_; }

  bool create(const WindowSpec& spec) override { return create_window(spec) != nullptr; }
  bool exists(const std::string& label) const override;
  bool is_visible(const std::string& label) const override;
  bool is_minimized(const std::string& label) const override;
  void show(const std::string& label) override;
  void hide(const std::string& label) override;
  void unminimize(const std::string& label) override;
  void focus(const std::string& label) override;
  void focus_view(const std::string& label) override;
  std::optional<WindowFrame> frame(const std::string& label) const override;
  void move(const std::string& label, int x, int y) override;
  void resize(const std::string& label, int width, int height) override;
  void set_frame(const std::string& label, int x, int y, int width, int height) override;
  void close(const std::string& label) override;
  void when_main_page_loaded(std::function<void()> then) override;
  bool shown_since_active(const std::string& label, const std::string& other) const override;
  void emit_to(const std::string& label, const std::string& event, const json& payload) override;
  void emit_all(const std::string& event, const json& payload) override;

 private:
  void on_message(PageWindow& window, json message, PageWindow::ReplySink reply);
  void deliver(const std::string& event, const json& payload, const json& target);

  WebContext context_;
  platform::Speech& speech_;
  platform::WindowSystem& window_system_;
  CommandHandler on_command_;
  WindowEventHandler on_window_event_;
  std::function<void(const std::string&)> on_closed_;
  PageWindow::LinkHandler on_link_;
  std::map<std::string, std::unique_ptr<PageWindow>> windows_;
  WindowActivity activity_;
  // Set once any page has had an answer; the first is logged with its time, for the start-up
  // benchmark.
  std::shared_ptr<bool> answered_a_page_ = std::make_shared<bool>(false);
};

}  // namespace ql::host
