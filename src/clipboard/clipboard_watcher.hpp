#pragma once
// The clipboard watcher: one thread for the life of the program that notices each change of
// the clipboard's owner, reads the new text and lets ClipWatch decide what it means.
#include <stop_token>

#include "app/app.hpp"
#include "clipboard/clip_watch.hpp"

namespace ql {

// ClipWatch's questions answered from the application state.
class AppClipContext final : public ClipContext {
 public:
  explicit AppClipContext(App& app) : app_(app) {}
  bool written_by_us(const std::string& text) override;
  bool float_clip_watch() override;
  std::string clip_mode() override;
  bool float_is_target() override;

 private:
  App& app_;
};

// Sends a decision's event where it goes (nothing for ClipRoute::none).
void deliver(App& app, const ClipDecision& decision);

// Thread body: polls every 120 ms; returns when the display cannot be reached or when asked
// to stop (at once, without finishing its wait).
void clipboard_watcher(App& app, std::stop_token stop);

// Starts the watcher's thread, owned by the application handle until it is torn down.
void start_clipboard_watcher(App& app);

}  // namespace ql
