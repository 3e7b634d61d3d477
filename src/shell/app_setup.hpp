#pragma once
// The setup step, run once on the loop after the main window exists: the watchdog and the
// start-up threads, the tray icon and the global hot keys.
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "platform/hotkeys.hpp"
#include "platform/tray.hpp"

namespace ql {

// What the setup step made that lives as long as the program.
struct DesktopHandles {
  std::unique_ptr<platform::Tray> tray;
  std::unique_ptr<platform::GlobalHotkeys> hotkeys;
};

DesktopHandles app_setup(App& app, std::vector<std::string> argv);

}  // namespace ql
