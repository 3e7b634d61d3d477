#pragma once
// Shortcut keys and modifiers as X names them.
#include <X11/Xlib.h>

#include <string>

#include "core/shortcut.hpp"

namespace ql::platform::x11 {

// The keysym of a key name of the shortcut parser ("q", "f1", "space", ...); NoSymbol when
// X knows none.
KeySym keysym_of(const std::string& key);

// The modifier bits a shortcut names (Alt = Mod1, Super = Mod4).
unsigned modifier_mask(const Shortcut& shortcut);

}  // namespace ql::platform::x11
