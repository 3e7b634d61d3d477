#pragma once
// A selected region from the screen to the window that shows its text: the crop and its
// picture announced at once, then the recognised text (and blocks for the card).
#include <memory>
#include <string>

#include "app/app.hpp"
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

// On a blocking-pool thread. The error text is for the user, in the waiting window.
Result<void> capture_region_pipeline(App& app, const ShotRequest& request,
                                     const OcrEngines& engines);

// The job of shot_region: the pipeline, its failure sent to the window that waits.
void shot_region_job(App& app, const ShotRequest& request, const OcrEngines& engines);

// Whether captured text goes to the float panel: its panel mode is on and it is visible.
bool float_is_event_target(App& app);

// shot_region: closes the overlay, runs the job on the blocking pool and waits for it.
Result<json> shot_region(App& app, FrozenScreenSlot& slot, const OcrEngines& engines,
                         const ShotRect& rect);

}  // namespace ql::shot
