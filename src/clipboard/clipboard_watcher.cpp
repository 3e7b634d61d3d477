#include "clipboard/clipboard_watcher.hpp"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/window_catalogue.hpp"
#include "clipboard/text_routes.hpp"
#include "core/clock.hpp"
#include "core/debug_log.hpp"

namespace ql {
namespace {

constexpr std::chrono::milliseconds kPollInterval{120};

}  // namespace

bool AppClipContext::written_by_us(const std::string& text) {
  return app_.state()
      .self_written_clip.with([&](std::string& own) { return own == text; })
      .value_or(false);
}

bool AppClipContext::float_clip_watch() {
  return app_.state().float_clip_watch.load();
}

std::string AppClipContext::clip_mode() {
  return app_.state().clip_mode.get().value_or("double_c");
}

bool AppClipContext::float_is_target() {
  return event_target_window(app_) == kFloatWindow;
}

void deliver(App& app, const ClipDecision& decision) {
  switch (decision.route) {
    case ClipRoute::none:
      return;
    case ClipRoute::float_clipboard_changed:
    case ClipRoute::float_translate_text:
      send_to_float(app, clip_event_name(decision.route), decision.text);
      return;
    case ClipRoute::clipboard_changed:
      show_main_and_send(app, clip_event_name(decision.route), decision.text);
      return;
  }
}

void clipboard_watcher(App& app, std::stop_token stop) {
  // Named so that its CPU time can be told apart (bench/clipboard).
  pthread_setname_np(pthread_self(), "ql-clipwatch");
  auto opened = app.desktop().open_selection_reader();
  if (!opened) {
    debug_log("clipboard_watcher: " + opened.error().message);
    return;
  }
  platform::SelectionReader& reader = *opened.value();
  std::uint64_t last_changes = reader.clipboard_changes();
  ClipWatch watch(reader.clipboard_text().value_or(""));
  AppClipContext context(app);
  std::mutex sleep_lock;
  std::condition_variable_any sleeper;
  for (;;) {
    {
      std::unique_lock lock(sleep_lock);
      if (sleeper.wait_for(lock, stop, kPollInterval, [] { return false; }) ||
          stop.stop_requested())
        return;
    }
    const std::uint64_t changes = reader.clipboard_changes();
    if (changes == last_changes) continue;
    last_changes = changes;
    const auto text = reader.clipboard_text();
    if (!text) continue;  // no text (an image, say): the memory stays as it was
    deliver(app, watch.on_text_change(*text, now_ms(), context));
  }
}

void start_clipboard_watcher(App& app) {
  // Owned by the application handle: on the way out the owner of the clipboard changes (a
  // clipboard manager takes the content), and a watcher still running then would read state
  // that is already gone.
  app.run_until_closed([&app](std::stop_token stop) { clipboard_watcher(app, std::move(stop)); });
}

}  // namespace ql
