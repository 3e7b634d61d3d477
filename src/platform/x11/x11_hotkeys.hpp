#pragma once
// Global hot keys as key grabs on the X root window.
#include <memory>

#include "platform/hotkeys.hpp"

namespace ql::platform {

// Needs the GDK display to be open (after gtk_init).
std::unique_ptr<GlobalHotkeys> create_global_hotkeys(GlobalHotkeys::Handler handler);

}  // namespace ql::platform
