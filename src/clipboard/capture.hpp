#pragma once
// Sending the text the user selected in any program for translation ("alt+x", or a page's
// capture_text). On X11 every selection already is the PRIMARY selection, so it is read
// directly: no key stroke reaches the other program (a copy key in a terminal would stop
// its running job) and the clipboard is left as it was.
#include <atomic>
#include <functional>
#include <memory>

#include "app/app.hpp"
#include "core/task_pool.hpp"
#include "platform/selection.hpp"

namespace ql {

// One capture at a time: a trigger that arrives while a capture runs is dropped. Captures run
// as jobs of the application's interactive pool, where no recognition runs, so a key press
// is read at once whatever the OCR is doing; the application waits for that pool before its
// command table goes, so no capture outlives what it reads.
class CaptureGate {
 public:
  // Posts `capture` to the pool; false (and nothing is posted) while one still runs.
  bool try_start(TaskPool& pool, std::function<void()> capture);

 private:
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
};

// The selection, or the clipboard's text when nothing is selected, sent to the target
// window. Runs on the calling thread (never the loop's: it waits for other programs).
void capture_selected_text(App& app, platform::SelectionReader& reader);
void capture_selected_text(App& app);

// Runs capture_selected_text through the gate, on app.interactive().
void start_capture(App& app, CaptureGate& gate);

}  // namespace ql
