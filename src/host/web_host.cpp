/*
 * Owns the page windows in a map by label and stands between them and the rest of the program. A
 * page's message enters at on_message, which picks the command handler, the window operations,
 * speech or the test hooks by its kind and answers through the reply sink. Events go the other
 * way: deliver turns one into text and hands it to the windows in the map. What a window reports
 * passes through activity_ before the installed handler sees it. Calls that act on a window by
 * label look it up first and do nothing when it is gone.
 */
#include "host/web_host.hpp"

#include <algorithm>

#include "app/command_table.hpp"
#include "app/window_catalogue.hpp"
#include "core/debug_log.hpp"
#include "core/main_loop.hpp"
#include "core/startup_mark.hpp"
#include "host/test_control.hpp"
#include "host/window_ops.hpp"

namespace ql::host {

WebHost::WebHost(const AppConfig& config, bool sandboxed, bool inspector_enabled,
                 std::shared_ptr<PageKeysLookup> page_keys,
                 const std::optional<std::filesystem::path>& page_font_folder,
                 platform::Speech& speech, platform::WindowSystem& window_system)
    : context_(config, sandboxed, inspector_enabled, std::move(page_keys), page_font_folder),
      speech_(speech),
      window_system_(window_system) {}

WebHost::~WebHost() = default;

PageWindow* WebHost::create_window(const WindowSpec& spec) {
  // Checked before anything is built: emplace leaves an existing entry alone, so raw would point
  // to a window already destroyed.
  if (windows_.count(spec.label)) return nullptr;
  // The secondary windows share the main window's web process: one process for all pages
  // instead of one each (each costs tens of MiB, and all pages are the program's own).
  PageWindow* main = spec.label == kMainWindow ? nullptr : find(kMainWindow);
  // While no main window exists the last argument is null, so the main window has to be created
  // first for the sharing to happen.
  auto window = std::make_unique<PageWindow>(
      context_, window_system_, spec,
      [this](PageWindow& from, json message, PageWindow::ReplySink reply) {
        on_message(from, std::move(message), std::move(reply));
      },
      main ? main->view() : nullptr);
  PageWindow* raw = window.get();
  raw->set_event_handler([this](PageWindow& from, WindowEvent event) {
    // Noted before the policy runs, so the handler's own questions to shown_since_active already
    // count this event. With no handler set the result is false, which prevents no close.
    activity_.note(from.label(), event);
    return on_window_event_ && on_window_event_(from.label(), event);
  });
  raw->set_link_handler([this](const std::string& uri) {
    if (on_link_) on_link_(uri);
  });
  raw->set_close_handler([this](PageWindow& from) {
    // The label is copied and the destruction left to the main loop because the window is still
    // running this handler: erasing it here would free both in mid-call. on_closed_ runs after the
    // erase, so it finds the label free again.
    const std::string label = from.label();
    run_on_main([this, label] {
      destroy_window(label);
      if (on_closed_) on_closed_(label);
    });
  });
  windows_.emplace(spec.label, std::move(window));
  // A window created visible never passes through show(), so its showing is counted here.
  if (spec.visible) activity_.note(spec.label, WindowEvent::shown);
  return raw;
}

PageWindow* WebHost::find(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void WebHost::destroy_window(const std::string& label) {
  // The label is read again after the erase, so it must not refer to a string the window or its
  // map entry owns.
  windows_.erase(label);
  activity_.forget(label);
}

bool WebHost::shown_since_active(const std::string& label, const std::string& other) const {
  return activity_.shown_since_active(label, other);
}

bool WebHost::exists(const std::string& label) const {
  return find(label) != nullptr;
}

bool WebHost::is_visible(const std::string& label) const {
  auto* window = find(label);
  return window && window->is_visible();
}

bool WebHost::is_minimized(const std::string& label) const {
  auto* window = find(label);
  return window && window->is_minimized();
}

void WebHost::show(const std::string& label) {
  auto* window = find(label);
  if (!window) return;
  // Counted from the request, not from the map that follows: a page reaction already on
  // its way must not pass for a later one.
  activity_.note(label, WindowEvent::shown);
  window->show();
}

void WebHost::hide(const std::string& label) {
  if (auto* window = find(label)) window->hide();
}

void WebHost::unminimize(const std::string& label) {
  if (auto* window = find(label)) window->unminimize();
}

void WebHost::focus(const std::string& label) {
  if (auto* window = find(label)) window->present();
}

void WebHost::focus_view(const std::string& label) {
  if (auto* window = find(label)) window->focus_view();
}

void WebHost::set_frame(const std::string& label, int x, int y, int width, int height) {
  auto* window = find(label);
  if (!window) return;
  // The frame is in physical pixels. move takes them as they are, while resize wants GTK's units,
  // so just the size is divided: at scale 2 a width of 801 becomes 400, and a width of 1 becomes 0
  // and is raised to 1.
  const int scale = window->scale();
  window->move(x, y);
  window->resize(std::max(1, width / scale), std::max(1, height / scale));
}

void WebHost::close(const std::string& label) {
  // Takes effect at once, without asking on_window_event_ or calling on_closed_ from here.
  if (exists(label)) destroy_window(label);
}

void WebHost::when_main_page_loaded(std::function<void()> then) {
  context_.main_page_loaded().when_open(std::move(then));
}

std::optional<WindowFrame> WebHost::frame(const std::string& label) const {
  auto* window = find(label);
  return window ? std::optional<WindowFrame>(window->frame()) : std::nullopt;
}

void WebHost::move(const std::string& label, int x, int y) {
  if (auto* window = find(label)) window->move(x, y);
}

void WebHost::resize(const std::string& label, int width, int height) {
  if (auto* window = find(label)) window->resize(width, height);
}

void WebHost::deliver(const std::string& event, const json& payload, const json& target) {
  const std::string record =
      to_page_json(json{{"event", event}, {"payload", payload}, {"target", target}});
  // Every subscription of a name hears it, whichever window it was addressed to; pages that
  // share a script tell themselves apart by their own label.
  for (auto& [label, window] : windows_) window->dispatch_event(record);
}

void WebHost::emit_to(const std::string& label, const std::string& event, const json& payload) {
  // Without this check an event for a window that is gone would still reach the others through
  // deliver.
  if (!exists(label)) return;
  deliver(event, payload, label);
}

void WebHost::emit_all(const std::string& event, const json& payload) {
  deliver(event, payload, nullptr);
}

void WebHost::on_message(PageWindow& window, json message, PageWindow::ReplySink reply) {
  if (!*answered_a_page_)
    reply = [answered = answered_a_page_, reply = std::move(reply)](bool ok, std::string payload) {
      // Several replies can be wrapped before the first answer goes out, so the flag is read again
      // here and one line is logged. The lambda holds the flag by shared pointer, so a late answer
      // does not reach into the host for it.
      if (!*answered) debug_log(first_page_answer_line(g_get_monotonic_time()));
      *answered = true;
      reply(ok, std::move(payload));
    };
  const std::string kind = message.value("kind", "");
  if (kind == "invoke") {
    // Points into message; moving args out below leaves this member in place.
    const json* cmd = message.contains("cmd") ? &message["cmd"] : nullptr;
    if (!cmd || !cmd->is_string()) {
      reply(false, "malformed command call");
      return;
    }
    // Moved, not copied: a call may carry a lot, and its command's reader bounds it.
    json args = message.contains("args") ? std::move(message["args"]) : json::object();
    if (args.is_null()) args = json::object();
    Reply answer(reply);
    CommandCall call{cmd->get<std::string>(), std::move(args), window.label(), answer};
    // Copied because call is moved away on the next line, while a refusal still needs the name.
    const std::string name = call.name;
    if (!on_command_ || !on_command_(std::move(call))) answer.reject(unknown_command_text(name));
    return;
  }
  if (kind == "window") {
    // A named object, so that args can refer to it for the whole call; anything but an object in
    // the message is replaced by it.
    const json empty = json::object();
    const json& args =
        message.contains("args") && message["args"].is_object() ? message["args"] : empty;
    run_window_op(*this, window, message.value("op", ""), args, reply);
    return;
  }
  if (kind == "speech") {
    const json args = message.value("args", json::object());
    const std::string op = message.value("op", "");
    if (op == "cancel") {
      speech_.cancel();
      reply(true, "null");
      return;
    }
    if (op == "output") {
      reply(true, speech_.has_audio_output() ? "true" : "false");
      return;
    }
    // Reached by any op other than the two above, a missing one included. The page's answer waits
    // for the callback: JSON null on success, the plain error text on failure.
    speech_.speak(
        args.value("text", ""), args.value("lang", ""), args.value("rate", 1.0),
        [reply](bool ok, std::string error) { reply(ok, ok ? "null" : std::move(error)); });
    return;
  }
  // When the hooks are not compiled in, this is false and the message ends as malformed.
  if (kind == "test" && handle_test_message(*this, message.value("op", ""),
                                            message.value("args", json::object()), reply))
    return;
  reply(false, "malformed message");
}

}  // namespace ql::host
