#pragma once
// Selections read over a private XCB connection. XCB reports protocol errors as events of
// the connection that caused them, so a worker's failed request never reaches Xlib's
// process-wide error handler (whose default ends the process).
#include <memory>

#include "core/result.hpp"
#include "platform/selection.hpp"

namespace ql::platform::x11 {

Result<std::unique_ptr<SelectionReader>> open_xcb_selection_reader();

}  // namespace ql::platform::x11
