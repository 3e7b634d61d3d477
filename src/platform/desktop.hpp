#pragma once
// The desktop as the program reaches it: every platform interface behind one handle. The X11
// implementation (platform/x11) is what the program runs with; tests use platform/fake.
#include <memory>

#include "core/result.hpp"
#include "platform/browser.hpp"
#include "platform/clipboard.hpp"
#include "platform/hotkeys.hpp"
#include "platform/keyboard.hpp"
#include "platform/screen.hpp"
#include "platform/secrets.hpp"
#include "platform/selection.hpp"
#include "platform/speech.hpp"
#include "platform/tray.hpp"
#include "platform/windows.hpp"

namespace ql::platform {

class Desktop {
 public:
  virtual ~Desktop() = default;

  virtual Clipboard& clipboard() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual Screen& screen() = 0;
  // Shared: a question to the store may outlive its asker (see Secrets).
  virtual std::shared_ptr<Secrets> secrets() = 0;
  virtual Speech& speech() = 0;
  virtual Browser& browser() = 0;
  virtual WindowSystem& window_system() = 0;

  // The tray icon. Fails only when no kind of tray can be set up at all; an icon created
  // while no tray host runs yet appears when one starts.
  virtual Result<std::unique_ptr<Tray>> create_tray(const TrayOptions& options,
                                                    Tray::ClickHandler on_click) = 0;
  virtual std::unique_ptr<GlobalHotkeys> create_hotkeys(GlobalHotkeys::Handler handler) = 0;
  // For worker threads only; fails when the display cannot be reached.
  virtual Result<std::unique_ptr<SelectionReader>> open_selection_reader() = 0;
};

}  // namespace ql::platform
