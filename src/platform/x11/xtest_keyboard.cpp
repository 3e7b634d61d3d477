/*
 * Sends a shortcut as fake key events on GDK's default X display. Every key is turned into a key
 * code before the first event goes out, so a shortcut refused for lack of a main key code leaves
 * no modifier held down.
 */
#include "platform/x11/xtest_keyboard.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include <vector>

#include "platform/x11/keysyms.hpp"

namespace ql::platform {

Result<void> XTestKeyboard::send(const Shortcut& shortcut) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return fail("key presses need an X11 display");
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(xdisplay, &event_base, &error_base, &major, &minor))
    return fail("the X server has no XTEST extension");

  std::vector<KeyCode> keys;
  const auto add = [&](const char* name) {
    if (KeyCode code = XKeysymToKeycode(xdisplay, XStringToKeysym(name))) keys.push_back(code);
  };
  if (shortcut.ctrl) add("Control_L");
  if (shortcut.alt) add("Alt_L");
  if (shortcut.shift) add("Shift_L");
  if (shortcut.super) add("Super_L");
  const KeySym key = x11::keysym_of(shortcut.key);
  const KeyCode code = key == NoSymbol ? 0 : XKeysymToKeycode(xdisplay, key);
  if (code == 0) return fail("no key code for `" + shortcut.key + "` on this keyboard");
  keys.push_back(code);

  for (KeyCode k : keys) XTestFakeKeyEvent(xdisplay, k, True, CurrentTime);
  // Released in reverse: ctrl+shift+x goes down as Control, Shift, x and up as x, Shift, Control,
  // so the modifiers still hold when the main key comes up.
  for (auto k = keys.rbegin(); k != keys.rend(); ++k)
    XTestFakeKeyEvent(xdisplay, *k, False, CurrentTime);
  // Xlib buffers requests, so without this the events could wait for some later call.
  XFlush(xdisplay);
  return {};
}

}  // namespace ql::platform
