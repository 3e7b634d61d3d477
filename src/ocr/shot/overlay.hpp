#pragma once
// Starting a screenshot: the monitor under the pointer, its picture, and the selection
// overlay over it with a watchdog that keeps it visible during its first seconds.
#include <optional>

#include "app/app.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "ocr/shot/frozen_screen.hpp"
#include "platform/screen.hpp"

namespace ql::shot {

// The first monitor (in the system's order) holding the pointer, else the first monitor.
std::optional<platform::Monitor> monitor_at_cursor(platform::Screen& screen);

// On the loop. Reuses an open overlay over the monitor under the pointer; otherwise (none
// open, or open over another monitor, which is closed) captures that monitor on the
// interactive pool (never behind a recognition) and then builds the overlay over it. Fails only
// with "未找到显示器".
Result<void> start_screenshot(App& app, FrozenScreenSlot& slot);

// Closes the overlay when it exists; the picture of the screenshot is dropped.
Result<json> shot_cancel(App& app, FrozenScreenSlot& slot);

// The picture the overlay page shows under its mask: a PNG data address, or null when the
// screenshot has none (the capture failed: the page stays see-through).
Result<json> shot_backdrop(FrozenScreenSlot& slot);

}  // namespace ql::shot
