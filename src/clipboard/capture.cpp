/*
 * A capture reads text in a pool job and sends it to the floating or the main window. The gate's
 * flag is taken on the trigger's thread and released by the job.
 */
#include "clipboard/capture.hpp"

#include "app/window_catalogue.hpp"
#include "clipboard/clip_text.hpp"
#include "clipboard/text_routes.hpp"
#include "core/utf8.hpp"

namespace ql {

void capture_selected_text(App& app, platform::SelectionReader& reader) {
  std::optional<std::string> read = reader.selected_text();
  // An empty selection counts as none, so the clipboard is tried then too.
  if (!read || read->empty()) read = reader.clipboard_text();
  if (!read) return;
  const auto text = translatable_text(repair_utf8(*read));
  if (!text) return;
  if (event_target_window(app) == kFloatWindow)
    send_to_float(app, "float-translate-text", *text);
  else
    show_main_and_send(app, "translate-text", *text);
}

void capture_selected_text(App& app) {
  auto reader = app.desktop().open_selection_reader();
  if (reader) capture_selected_text(app, *reader.value());
}

bool CaptureGate::try_start(TaskPool& pool, std::function<void()> capture) {
  // Tests and sets in one step, so two triggers cannot both post.
  if (running_->exchange(true)) return false;
  // The job shares ownership of the flag and can clear it even after the gate is gone.
  pool.post([running = running_, capture = std::move(capture)] {
    capture();
    *running = false;
  });
  return true;
}

void start_capture(App& app, CaptureGate& gate) {
  gate.try_start(app.interactive(), [&app] {
    expect_pool(app.interactive(), "a selected-text capture");
    capture_selected_text(app);
  });
}

}  // namespace ql
