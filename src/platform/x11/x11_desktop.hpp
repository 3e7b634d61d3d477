#pragma once
// The desktop on X11, as the program's entry wires it. It may be made before the toolkit is
// up: what needs the display looks for it when first used.
#include "platform/desktop.hpp"
#include "platform/x11/espeak_speech.hpp"
#include "platform/x11/gtk_clipboard.hpp"
#include "platform/x11/secret_service.hpp"
#include "platform/x11/x11_screen.hpp"
#include "platform/x11/x11_window_system.hpp"
#include "platform/x11/xdg_browser.hpp"
#include "platform/x11/xtest_keyboard.hpp"

namespace ql::platform::x11 {

// Makes Xlib safe for the several connections and threads that use it. Call first in main.
void init_threads();

class X11Desktop final : public Desktop {
 public:
  Clipboard& clipboard() override { return clipboard_; }
  Keyboard& keyboard() override { return keyboard_; }
  Screen& screen() override { return screen_; }
  std::shared_ptr<Secrets> secrets() override { return secrets_; }
  Speech& speech() override { return speech_; }
  Browser& browser() override { return browser_; }
  WindowSystem& window_system() override { return window_system_; }

  Result<std::unique_ptr<Tray>> create_tray(const TrayOptions& options,
                                            Tray::ClickHandler on_click) override;
  std::unique_ptr<GlobalHotkeys> create_hotkeys(GlobalHotkeys::Handler handler) override;
  Result<std::unique_ptr<SelectionReader>> open_selection_reader() override;

 private:
  GtkClipboardAccess clipboard_;
  XTestKeyboard keyboard_;
  X11Screen screen_;
  std::shared_ptr<SecretService> secrets_ = std::make_shared<SecretService>();
  // Made with the desktop, before any thread runs, so the environment is read safely here.
  EspeakSpeech speech_{audio_output_places(Environment::of_process())};
  XdgBrowser browser_;
  X11WindowSystem window_system_;
};

}  // namespace ql::platform::x11
