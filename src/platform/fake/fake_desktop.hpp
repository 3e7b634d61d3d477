#pragma once
// The desktop as plain records, for tests of everything above the platform: what was asked
// of it, in order, and what it answers (set by the test).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.hpp"

namespace ql::platform::fake {

class FakeClipboard final : public Clipboard {
 public:
  std::optional<std::string> text;
  std::optional<std::string> image;  // the encoded file last written
  std::uint64_t changes = 0;
  // Set: writes fail with this text (an image write at the given stage).
  std::optional<std::string> write_failure;
  ImageWriteError::Stage failing_stage = ImageWriteError::Stage::write;

  // Set: reads wait in held_reads until the test answers them (an owner taking its time).
  bool holds_reads = false;
  std::vector<ClipboardTextReceiver> held_reads;

  void request_text(ClipboardTextReceiver receive) override;
  Result<void> write_text(const std::string& value) override;
  Result<void, ImageWriteError> write_image(const std::string& encoded) override;
  std::uint64_t change_count() const override { return changes; }
};

// Reads what the fake clipboard holds and what the test says is selected.
class FakeSelectionReader final : public SelectionReader {
 public:
  FakeSelectionReader(FakeClipboard& clipboard, const std::optional<std::string>& selected)
      : clipboard_(clipboard), selected_(selected) {}
  std::uint64_t clipboard_changes() override { return clipboard_.changes; }
  std::optional<std::string> clipboard_text() override { return clipboard_.text; }
  std::optional<std::string> selected_text() override { return selected_; }

 private:
  FakeClipboard& clipboard_;
  const std::optional<std::string>& selected_;
};

class FakeKeyboard final : public Keyboard {
 public:
  std::vector<Shortcut> sent;
  Result<void> send(const Shortcut& shortcut) override;
};

class FakeScreen final : public Screen {
 public:
  std::vector<Monitor> monitor_list;
  std::optional<PointerState> pointer_state;
  ScreenImage image;  // what capture() gives for any area inside it
  std::vector<ScreenRect> captured;

  std::vector<Monitor> monitors() override { return monitor_list; }
  std::optional<PointerState> pointer() override { return pointer_state; }
  Result<ScreenImage> capture(const ScreenRect& area) override;
};

// Shared with the thread that asks it: an asker that gives up leaves a call running. The test
// sets the members before the call.
class FakeSecrets final : public Secrets {
 public:
  bool available = false;     // whether a store answers at all
  bool locked = false;        // the store holds the item locked and it stays locked
  bool lookup_hangs = false;  // lookups wait until stopped (a prompt nobody answers)
  bool store_hangs = false;   // stores wait until stopped
  std::map<std::string, std::string> stored;
  std::atomic<int> stopped{0};  // calls that ended because stop was requested

  SecretLookup lookup(const std::string& app_id, std::stop_token stop) override;
  bool store(const std::string& app_id, const std::string& value, std::stop_token stop) override;

 private:
  void wait_until_stopped(std::stop_token stop);
};

class FakeSpeech final : public Speech {
 public:
  struct Utterance {
    std::string text, lang;
    double rate = 1.0;
  };
  std::vector<Utterance> spoken;
  int cancels = 0;
  bool audio_output = true;

  void speak(const std::string& text, const std::string& lang, double rate, Done done) override;
  void cancel() override { ++cancels; }
  bool has_audio_output() override { return audio_output; }
};

class FakeBrowser final : public Browser {
 public:
  std::vector<std::string> opened;
  bool answer = true;
  bool open(const std::string& checked_url) override {
    opened.push_back(checked_url);
    return answer;
  }
};

class FakeWindowSystem final : public WindowSystem {
 public:
  std::vector<std::string> running_titles;  // the main windows of instances that run
  std::vector<GtkWindow*> presented;
  std::function<void()> activation;  // what listen_for_activation was given
  std::vector<int> icon_sizes;       // of the default icons, as given
  struct StartMessage {
    std::string title, headline, detail;
  };
  std::vector<StartMessage> start_messages;

  void set_default_icons(const std::vector<IconImage>& icons) override;
  void present(GtkWindow* window) override { presented.push_back(window); }
  bool bring_running_instance_to_front(const std::string& main_window_title) override;
  std::unique_ptr<ActivationListener> listen_for_activation(
      GtkWindow* main_window, std::function<void()> on_request) override;
  void show_start_message(const std::string& title, const std::string& headline,
                          const std::string& detail) override {
    start_messages.push_back({title, headline, detail});
  }
};

class FakeTray final : public Tray {
 public:
  std::string kind() const override { return "fake"; }
};

class FakeHotkeys final : public GlobalHotkeys {
 public:
  std::vector<Shortcut> held;
  std::vector<std::string> refused;  // keys another program "holds"
  Result<void> add(const Shortcut& shortcut) override;
};

class FakeDesktop final : public Desktop {
 public:
  FakeClipboard clipboard_fake;
  std::optional<std::string> selected_text;  // what selection readers see selected
  bool selection_reachable = true;
  int selection_readers_opened = 0;
  FakeKeyboard keyboard_fake;
  FakeScreen screen_fake;
  std::shared_ptr<FakeSecrets> secrets_fake = std::make_shared<FakeSecrets>();
  FakeSpeech speech_fake;
  FakeBrowser browser_fake;
  FakeWindowSystem window_system_fake;
  bool tray_available = true;
  Tray::ClickHandler tray_clicks;         // the handler the last tray was made with
  GlobalHotkeys::Handler hotkey_presses;  // the handler the last hot keys were made with
  FakeHotkeys* hotkeys = nullptr;         // the last hot keys made (owned by their user)

  Clipboard& clipboard() override { return clipboard_fake; }
  Keyboard& keyboard() override { return keyboard_fake; }
  Screen& screen() override { return screen_fake; }
  std::shared_ptr<Secrets> secrets() override { return secrets_fake; }
  Speech& speech() override { return speech_fake; }
  Browser& browser() override { return browser_fake; }
  WindowSystem& window_system() override { return window_system_fake; }
  Result<std::unique_ptr<Tray>> create_tray(const TrayOptions& options,
                                            Tray::ClickHandler on_click) override;
  std::unique_ptr<GlobalHotkeys> create_hotkeys(GlobalHotkeys::Handler handler) override;
  Result<std::unique_ptr<SelectionReader>> open_selection_reader() override;
};

}  // namespace ql::platform::fake
