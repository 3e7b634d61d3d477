#pragma once
// Windows by label, as the logic sees them. The web-view host implements it on GTK/WebKit;
// tests use a fake. Every call happens on the event-loop thread (threads use run_on_main).
#include <functional>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace ql {

// Where a window appears when it is shown.
enum class Placement {
  window_manager,  // at x, y when given, else wherever the window manager puts it
  // First centred on the monitor under the pointer, then where it was when last hidden.
  pointer_then_kept,
  // Shown again exactly where it was hidden, even partly off the screen (window managers
  // pull such windows back on screen when they map them).
  kept,
};

// The outline a transparent window's page draws, in logical pixels: a rounded rectangle
// inset from the window's edges (its shadow's margin), or a circle while the window is square.
struct WindowOutline {
  int inset = 0;
  int corner_radius = 0;
  bool round_when_square = false;
};

// How a window is built. Sizes and positions are logical pixels.
struct WindowSpec {
  std::string label;
  std::string page;   // "index.html"
  std::string title;  // the window's own title; never taken from the page
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  std::optional<int> x, y;  // unset: the window manager places it
  Placement placement = Placement::window_manager;
  bool decorations = true;
  bool resizable = true;
  bool visible = true;
  bool focused = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool transparent = false;
  // Without a compositor nothing shows through a transparent window (it shows black), so it
  // is cut to its page's outline instead.
  std::optional<WindowOutline> outline;
  // Files dropped on the view and images pasted into it are read natively and handed to the
  // page (its web view gives it neither), as the events kIntakeFileDrop and kIntakeImagePaste.
  bool native_intake = false;
};

// Sent only to the window whose view received the drop or the paste: {dataUrl, name} for
// an image, {error, name} for a dropped file that is none.
inline constexpr const char* kIntakeFileDrop = "intake-file-drop";
inline constexpr const char* kIntakeImagePaste = "intake-image-paste";

// A window's outer rectangle on the desktop and its scale factor (physical = logical x scale).
struct WindowFrame {
  int x = 0, y = 0;  // physical pixels
  int width = 0, height = 0;
  double scale = 1.0;
  bool operator==(const WindowFrame&) const = default;
};

// What a window reports to the program: a close request, a focus change; shown: the window
// was mapped, by the program or brought back by the desktop.
enum class WindowEvent { close_requested, focus_gained, focus_lost, shown };

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Builds the window; false when a window with that label exists already.
  virtual bool create(const WindowSpec&) { return false; }
  // Runs then on the loop once the main window's page has first loaded, or once the host
  // stops waiting for it; at once where no page loads. Called on the loop.
  virtual void when_main_page_loaded(std::function<void()> then) { then(); }
  virtual bool exists(const std::string& label) const = 0;
  virtual bool is_visible(const std::string& label) const = 0;
  // Mapped but iconified: shown as far as the toolkit knows, yet nowhere to be seen.
  virtual bool is_minimized(const std::string&) const { return false; }
  virtual void show(const std::string& label) = 0;
  virtual void hide(const std::string& label) = 0;
  virtual void unminimize(const std::string& label) = 0;
  // Raises the window and gives it the focus.
  virtual void focus(const std::string& label) = 0;
  // Gives the keyboard focus to the window's web view.
  virtual void focus_view(const std::string&) {}
  // The outer rectangle in physical pixels; unset when the window does not exist.
  virtual std::optional<WindowFrame> frame(const std::string&) const { return std::nullopt; }
  // Moves the outer top-left corner to x, y in physical pixels; asked before a show, the
  // window maps there.
  virtual void move(const std::string&, int /*x*/, int /*y*/) {}
  // Sets the inner size in logical pixels; the top-left corner stays.
  virtual void resize(const std::string&, int /*width*/, int /*height*/) {}
  // Moves and sizes the window's outer frame in physical pixels of the desktop.
  virtual void set_frame(const std::string& /*label*/, int /*x*/, int /*y*/, int /*width*/,
                         int /*height*/) {}
  // Destroys the window with its page; the next create builds a fresh one.
  virtual void close(const std::string&) {}
  // Whether `label` was shown later than `other` last gained the focus or was shown. Pages
  // react to their window's focus and visibility some time after the fact; this tells a
  // reaction that a later show has overtaken.
  virtual bool shown_since_active(const std::string& /*label*/,
                                  const std::string& /*other*/) const {
    return false;
  }

  // Sends a native event addressed to one window (routing by name is the bridge's job).
  virtual void emit_to(const std::string& label, const std::string& event, const json& payload) = 0;
  // Sends an event to every window.
  virtual void emit_all(const std::string& event, const json& payload) = 0;
};

}  // namespace ql
