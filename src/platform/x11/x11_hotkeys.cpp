#include "platform/x11/x11_hotkeys.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <array>
#include <exception>
#include <string_view>
#include <vector>

#include "core/concat.hpp"
#include "core/debug_log.hpp"
#include "platform/x11/grab_focus_filter.hpp"
#include "platform/x11/keysyms.hpp"

namespace ql::platform {
namespace {

using x11::keysym_of;
using x11::modifier_mask;

constexpr unsigned kDefaultNumLockMask = Mod2Mask;
// The modifiers a shortcut can name; every other bit (locks, buttons, groups) is ignored.
constexpr unsigned kShortcutModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// The modifier bit Num Lock sets on this keyboard (Mod2 on nearly every layout).
unsigned num_lock_mask(Display* display) {
  const KeyCode num_lock = XKeysymToKeycode(display, XStringToKeysym("Num_Lock"));
  XModifierKeymap* map = XGetModifierMapping(display);
  unsigned mask = 0;
  if (map && num_lock != 0) {
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier)
      for (int i = 0; i < map->max_keypermod; ++i)
        if (map->modifiermap[modifier * map->max_keypermod + i] == num_lock) {
          mask = 1u << modifier;
          break;
        }
  }
  if (map) XFreeModifiermap(map);
  return mask != 0 ? mask : kDefaultNumLockMask;
}

std::string x_error_text(Display* display, int code) {
  char text[256] = {};
  XGetErrorText(display, code, text, sizeof text);
  return text[0] ? std::string(text) : "X error " + std::to_string(code);
}

class X11Hotkeys final : public GlobalHotkeys {
 public:
  explicit X11Hotkeys(Handler handler) : handler_(std::move(handler)) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    display_ = display;
    xdisplay_ = gdk_x11_display_get_xdisplay(display);
    root_window_ = gdk_get_default_root_window();
    root_ = GDK_WINDOW_XID(root_window_);
    // Without this, holding a key down reads as a stream of release/press pairs.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(xdisplay_, True, &supported);
    if (!supported) debug_log("hotkeys: the X server cannot report key repeats as repeats");
    const unsigned num_lock = num_lock_mask(xdisplay_);
    lock_variants_ = {0u, LockMask, num_lock, LockMask | num_lock};
    focus_filter_ = std::make_unique<GrabFocusFilter>(xdisplay_);
    gdk_window_add_filter(root_window_, &X11Hotkeys::on_x_event, this);
  }

  ~X11Hotkeys() override {
    if (!display_) return;
    gdk_window_remove_filter(root_window_, &X11Hotkeys::on_x_event, this);
    gdk_x11_display_error_trap_push(display_);
    for (const Grab& grab : grabs_)
      for (unsigned variant : lock_variants_)
        XUngrabKey(xdisplay_, grab.keycode, grab.modifiers | variant, root_);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  Result<void> add(const Shortcut& shortcut) override {
    if (!display_) return fail("global hot keys need an X11 display");
    const KeySym keysym = keysym_of(shortcut.key);
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(xdisplay_, keysym);
    if (keycode == 0) return fail(concat("no key code for `", shortcut.key, "` on this keyboard"));
    const unsigned modifiers = modifier_mask(shortcut);
    for (const Grab& grab : grabs_)
      if (grab.keycode == keycode && grab.modifiers == modifiers) return {};

    // Each variant is trapped on its own, so a refusal of one leaves the others known and
    // they can be given back: a half-held key would swallow presses without reporting them.
    std::vector<unsigned> held;
    for (unsigned variant : lock_variants_) {
      gdk_x11_display_error_trap_push(display_);
      XGrabKey(xdisplay_, keycode, modifiers | variant, root_, False, GrabModeAsync, GrabModeAsync);
      const int error = gdk_x11_display_error_trap_pop(display_);
      if (error != 0) {
        release(keycode, modifiers, held);
        return fail(x_error_text(xdisplay_, error));
      }
      held.push_back(variant);
    }
    grabs_.push_back(Grab{shortcut, keycode, modifiers, false});
    return {};
  }

 private:
  struct Grab {
    Shortcut shortcut;
    KeyCode keycode;
    unsigned modifiers;
    bool down;  // pressed and not yet released: further presses are repeats
  };

  void release(KeyCode keycode, unsigned modifiers, const std::vector<unsigned>& variants) {
    gdk_x11_display_error_trap_push(display_);
    for (unsigned variant : variants) XUngrabKey(xdisplay_, keycode, modifiers | variant, root_);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  // Presses are matched by key and modifiers; a release only by key, since the modifiers may
  // already be up by the time the key itself is let go.
  Grab* pressed_grab(const XKeyEvent& event) {
    for (Grab& grab : grabs_)
      if (grab.keycode == event.keycode && (event.state & kShortcutModifiers) == grab.modifiers)
        return &grab;
    return nullptr;
  }

  Grab* released_grab(const XKeyEvent& event) {
    for (Grab& grab : grabs_)
      if (grab.keycode == event.keycode && grab.down) return &grab;
    return nullptr;
  }

  bool handle(const XKeyEvent& event, bool pressed) {
    Grab* grab = pressed ? pressed_grab(event) : released_grab(event);
    if (!grab) return false;
    if (pressed && grab->down) return true;  // a repeat
    grab->down = pressed;
    // A copy: the handler may add keys, which moves the grabs.
    const Shortcut shortcut = grab->shortcut;
    report(shortcut, pressed);
    return true;
  }

  // Runs inside GDK's event dispatch, where an exception must not pass.
  void report(const Shortcut& shortcut, bool pressed) {
    try {
      handler_(shortcut, pressed);
    } catch (const std::exception& e) {
      debug_log("hotkeys: handler of " + shortcut_text(shortcut) + " failed: " + e.what());
    } catch (...) {
      debug_log("hotkeys: handler of " + shortcut_text(shortcut) + " failed");
    }
  }

  static GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer self) {
    auto* event = static_cast<XEvent*>(native);
    auto* hotkeys = static_cast<X11Hotkeys*>(self);
    if ((event->type != KeyPress && event->type != KeyRelease) ||
        event->xkey.window != hotkeys->root_)
      return GDK_FILTER_CONTINUE;
    return hotkeys->handle(event->xkey, event->type == KeyPress) ? GDK_FILTER_REMOVE
                                                                 : GDK_FILTER_CONTINUE;
  }

  Handler handler_;
  GdkDisplay* display_ = nullptr;
  Display* xdisplay_ = nullptr;
  GdkWindow* root_window_ = nullptr;
  Window root_ = 0;
  std::array<unsigned, 4> lock_variants_{};
  std::vector<Grab> grabs_;
  std::unique_ptr<GrabFocusFilter> focus_filter_;
};

}  // namespace

std::unique_ptr<GlobalHotkeys> create_global_hotkeys(GlobalHotkeys::Handler handler) {
  return std::make_unique<X11Hotkeys>(std::move(handler));
}

}  // namespace ql::platform
