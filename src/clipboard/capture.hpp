#pragma once
// Sending the text the user selected in any program for translation ("alt+x", or a page's
// capture_text). On X11 every selection already is the PRIMARY selection, so it is read
// directly: no key stroke reaches the other program (a copy key in a terminal would stop
// its running job) and the clipboard is left as it was.
#include <atomic>
#include <memory>

#include "app/app.hpp"
#include "platform/selection.hpp"

namespace ql {

// One capture at a time: a trigger that arrives while a capture runs is dropped.
class CaptureGate {
 public:
  bool try_enter() { return !running_.exchange(true); }
  void leave() { running_ = false; }

 private:
  std::atomic<bool> running_{false};
};

// The selection, or the clipboard's text when nothing is selected, sent to the target
// window. Runs on the calling thread (never the loop's: it waits for other programs).
void capture_selected_text(App& app, platform::SelectionReader& reader);
void capture_selected_text(App& app);

// Runs capture_selected_text on a thread of its own, unless a capture is running.
void start_capture(App& app, const std::shared_ptr<CaptureGate>& gate);

}  // namespace ql
