/*
 * Answers the desktop's calls from plain fields and records what was asked, without a real
 * display, keyring or sound device. Clipboard writes check their failure setting before touching
 * state, so a refused write leaves content and change count alone. Selection readers look at those
 * same clipboard fields, while handlers for activation, tray and hot keys are kept in members from
 * which they can be called directly.
 */
#include "platform/fake/fake_desktop.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace ql::platform::fake {

void FakeClipboard::request_text(ClipboardTextReceiver receive) {
  // A held receiver is not called here; otherwise it runs before this returns, which the interface
  // allows.
  if (holds_reads) {
    held_reads.push_back(std::move(receive));
  } else if (text) {
    receive(*text);
  } else {
    receive(ClipboardReadError::no_text);
  }
}

Result<void> FakeClipboard::write_text(const std::string& value) {
  if (write_failure) return fail(*write_failure);
  text = value;
  // Rewriting the same text counts too, as the count follows writes and not differences.
  ++changes;
  return {};
}

Result<void, ImageWriteError> FakeClipboard::write_image(const std::string& encoded) {
  if (write_failure) return ImageWriteError{failing_stage, *write_failure};
  // Decodes as far as telling the format by its first bytes: PNG and JPEG files pass.
  const bool png = encoded.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  const bool jpeg = encoded.rfind("\xff\xd8\xff", 0) == 0;
  if (!png && !jpeg) return ImageWriteError{ImageWriteError::Stage::decode, "unknown format"};
  image = encoded;
  // The image replaces the text, so the next unheld read answers no_text.
  text.reset();
  ++changes;
  return {};
}

Result<void> FakeKeyboard::send(const Shortcut& shortcut) {
  sent.push_back(shortcut);
  return {};
}

Result<ScreenImage> FakeScreen::capture(const ScreenRect& area) {
  // Recorded before the bounds check, so refused areas are listed too.
  captured.push_back(area);
  if (area.width <= 0 || area.height <= 0 || area.x < 0 || area.y < 0 ||
      area.x + area.width > image.width || area.y + area.height > image.height)
    return fail("the area lies outside the screen");
  ScreenImage part{area.width, area.height, {}};
  for (int y = area.y; y < area.y + area.height; ++y) {
    // Three bytes per pixel: in an image 10 wide, x = 2 and y = 1 give pixel 12, byte 36. The cast
    // makes the product ptrdiff_t, wider than int on 64-bit systems.
    const auto row =
        image.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * image.width + area.x) * 3;
    part.rgb.insert(part.rgb.end(), row, row + area.width * 3);
  }
  return part;
}

void FakeSecrets::wait_until_stopped(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // The predicate is never true, so only a stop request ends the wait, at once if it was made
  // earlier.
  wake.wait(lock, stop, [] { return false; });
  ++stopped;
}

SecretLookup FakeSecrets::lookup(const std::string& app_id, std::stop_token stop) {
  SecretLookup result;
  if (lookup_hangs) {
    wait_until_stopped(stop);
    return result;
  }
  // A locked store gives the same answer as an absent one; an unknown id below still reports the
  // service as available, without a value.
  if (!available || locked) return result;
  result.service_available = true;
  if (auto it = stored.find(app_id); it != stored.end()) result.value = it->second;
  return result;
}

bool FakeSecrets::store(const std::string& app_id, const std::string& value, std::stop_token stop) {
  if (store_hangs) {
    wait_until_stopped(stop);
    return false;
  }
  if (!available || locked) return false;
  stored[app_id] = value;
  return true;
}

void FakeSpeech::speak(const std::string& text, const std::string& lang, double rate, Done done) {
  spoken.push_back({text, lang, rate});
  // Runs before speak returns, so callers must have their state ready beforehand.
  if (done) done(true, "");
}

void FakeWindowSystem::set_default_icons(const std::vector<IconImage>& icons) {
  icon_sizes.clear();
  for (const IconImage& icon : icons) icon_sizes.push_back(icon.size);
}

bool FakeWindowSystem::bring_running_instance_to_front(const std::string& main_window_title) {
  return std::find(running_titles.begin(), running_titles.end(), main_window_title) !=
         running_titles.end();
}

std::unique_ptr<ActivationListener> FakeWindowSystem::listen_for_activation(
    GtkWindow*, std::function<void()> on_request) {
  activation = std::move(on_request);
  // The listener is inert: destroying it does not clear the activation callback.
  return std::make_unique<ActivationListener>();
}

Result<void> FakeHotkeys::add(const Shortcut& shortcut) {
  // Entries in refused must be spelled exactly as shortcut_text writes them to match.
  const std::string text = shortcut_text(shortcut);
  if (std::find(refused.begin(), refused.end(), text) != refused.end())
    return fail("BadAccess (attempt to access private resource denied)");
  held.push_back(shortcut);
  return {};
}

Result<std::unique_ptr<Tray>> FakeDesktop::create_tray(const TrayOptions&,
                                                       Tray::ClickHandler on_click) {
  if (!tray_available) return fail("no tray host");
  tray_clicks = std::move(on_click);
  return std::unique_ptr<Tray>(std::make_unique<FakeTray>());
}

std::unique_ptr<GlobalHotkeys> FakeDesktop::create_hotkeys(GlobalHotkeys::Handler handler) {
  hotkey_presses = std::move(handler);
  auto made = std::make_unique<FakeHotkeys>();
  // Taken before ownership passes to the caller; valid only while the caller keeps the object.
  hotkeys = made.get();
  return made;
}

Result<std::unique_ptr<SelectionReader>> FakeDesktop::open_selection_reader() {
  if (!selection_reachable) return fail("the display cannot be reached");
  ++selection_readers_opened;
  // The reader refers to this desktop's own fields: it sees later changes and must not outlive the
  // desktop.
  return std::unique_ptr<SelectionReader>(
      std::make_unique<FakeSelectionReader>(clipboard_fake, selected_text));
}

}  // namespace ql::platform::fake
