#pragma once
// What the tray icon's clicks and the four global hot keys do: each names a desktop action,
// which the feature that provides it carries out.
#include <array>
#include <string_view>

#include "app/actions.hpp"
#include "app/app.hpp"
#include "core/shortcut.hpp"

namespace ql {

struct HotkeyBinding {
  std::string_view shortcut;
  const char* action;
};

// Registered in this order.
inline constexpr std::array<HotkeyBinding, 4> kHotkeys = {{
    {"alt+q", kToggleQuickWindowAction},
    {"alt+f", kToggleFloatWindowAction},
    {"alt+x", kCaptureTextAction},
    {"alt+d", kStartScreenshotAction},
}};

enum class TrayButtonKind { left, right, middle };

void on_tray_icon_event(App& app, TrayButtonKind button, bool released);

void on_hotkey(App& app, const Shortcut& shortcut, bool pressed);

}  // namespace ql
