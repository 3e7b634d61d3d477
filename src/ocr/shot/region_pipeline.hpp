#pragma once
// A selected region from the screen to the window that shows its text: the crop and its
// picture announced at once, then the recognised text (and blocks for the card).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/command.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "ocr/command/ocr_command.hpp"
#include "ocr/shot/frozen_screen.hpp"
#include "ocr/shot/shot_rect.hpp"

namespace ql::shot {

struct ShotRequest {
  ShotRect rect;
  std::string mode;           // after the default
  bool card = false;          // "image" or "inplace"
  bool float_target = false;  // the panel-mode result goes to the float panel
  // The monitor as the overlay showed it; none: the monitor under the pointer, captured now.
  std::shared_ptr<const FrozenScreen> frozen;
};

// What the waiting window was shown of a capture: the crop's picture, and the card's epoch
// when the card announced it.
struct Announcement {
  std::string png;
  std::optional<std::uint64_t> epoch;
};

// Off the loop, on the interactive pool: the picture, the crop and the announcement of the
// crop to the window that will show its text. The error text is for the user.
Result<Announcement> announce_region(App& app, const ShotRequest& request);

// On the blocking pool: the crop recognised and its text sent where it was announced.
Result<void> recognise_region(App& app, const ShotRequest& request, const Announcement& announced,
                              const OcrEngines& engines);

// Both steps on the calling thread.
Result<void> capture_region_pipeline(App& app, const ShotRequest& request,
                                     const OcrEngines& engines);

// A failure of either step, sent to the window that waits.
void report_shot_failure(App& app, const ShotRequest& request, const std::string& error);

// The pipeline with its failure sent to the window that waits.
void shot_region_job(App& app, const ShotRequest& request, const OcrEngines& engines);

// Whether captured text goes to the float panel: its panel mode is on and it is visible.
bool float_is_event_target(App& app);

// shot_region: closes the overlay, announces the crop on the interactive pool, recognises it
// on the blocking pool and then answers `reply` with null; nothing waits for the steps.
void start_shot_region(App& app, FrozenScreenSlot& slot, const OcrEngines& engines,
                       const ShotRect& rect, const Reply& reply);

}  // namespace ql::shot
