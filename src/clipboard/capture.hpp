#pragma once
// Sending the text the user selected in any program for translation ("alt+x", or a page's
// capture_text). On X11 every selection already is the PRIMARY selection, so it is read
// directly: no key stroke reaches the other program (a copy key in a terminal would stop
// its running job) and the clipboard is left as it was.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/app.hpp"
#include "platform/selection.hpp"

namespace ql {

// One capture at a time: a trigger that arrives while a capture runs is dropped. The gate
// owns the capture's thread and waits for it when it goes (with the command table), so no
// capture outlives the application it reads.
class CaptureGate {
 public:
  CaptureGate() = default;
  CaptureGate(const CaptureGate&) = delete;
  CaptureGate& operator=(const CaptureGate&) = delete;
  ~CaptureGate();

  // Runs `capture` on a thread of its own; false (and nothing runs) while one still runs.
  bool try_start(std::function<void()> capture);

 private:
  std::mutex mutex_;
  std::atomic<bool> running_{false};
  std::thread worker_;
};

// The selection, or the clipboard's text when nothing is selected, sent to the target
// window. Runs on the calling thread (never the loop's: it waits for other programs).
void capture_selected_text(App& app, platform::SelectionReader& reader);
void capture_selected_text(App& app);

// Runs capture_selected_text through the gate.
void start_capture(App& app, CaptureGate& gate);

}  // namespace ql
