/*
 * Translates a parsed shortcut into what X11 understands: a key symbol for the key and a bit mask
 * for the modifiers. The two functions are independent and keep no state.
 */
#include "platform/x11/keysyms.hpp"

#include <array>
#include <string_view>

#include "core/concat.hpp"

namespace ql::platform::x11 {
namespace {

struct KeyName {
  std::string_view name;    // as the shortcut parser spells it
  std::string_view keysym;  // as XStringToKeysym spells it
};

// The size is spelled out: a new pair needs it raised, and raising it alone would leave a blank
// entry that an empty key matches.
constexpr std::array<KeyName, 15> kNamedKeysyms = {{{"space", "space"},
                                                    {"tab", "Tab"},
                                                    {"enter", "Return"},
                                                    {"escape", "Escape"},
                                                    {"backspace", "BackSpace"},
                                                    {"delete", "Delete"},
                                                    {"insert", "Insert"},
                                                    {"home", "Home"},
                                                    {"end", "End"},
                                                    {"pageup", "Prior"},
                                                    {"pagedown", "Next"},
                                                    {"up", "Up"},
                                                    {"down", "Down"},
                                                    {"left", "Left"},
                                                    {"right", "Right"}}};

}  // namespace

// Tries the table first, then function keys, then the key's own spelling: "pageup" gives "Prior",
// "f5" gives "F5", "a" stays "a". A name Xlib does not know yields NoSymbol.
KeySym keysym_of(const std::string& key) {
  for (const KeyName& named : kNamedKeysyms)
    if (named.name == key) return XStringToKeysym(std::string(named.keysym).c_str());
  // The length check keeps the letter "f" out of this branch.
  if (key.size() > 1 && key[0] == 'f')
    return XStringToKeysym(concat("F", std::string_view(key).substr(1)).c_str());
  return XStringToKeysym(key.c_str());
}

// Control with Shift gives 4 | 1 = 5; no modifiers give 0. Alt is taken to be Mod1 and Super Mod4,
// without asking the server for its modifier mapping.
unsigned modifier_mask(const Shortcut& shortcut) {
  return (shortcut.alt ? Mod1Mask : 0u) | (shortcut.ctrl ? ControlMask : 0u) |
         (shortcut.shift ? ShiftMask : 0u) | (shortcut.super ? Mod4Mask : 0u);
}

}  // namespace ql::platform::x11
