#pragma once
// What the tray icon's clicks and the four global hot keys do.
#include <array>
#include <string_view>

#include "app/app.hpp"
#include "core/shortcut.hpp"

namespace ql {

// Registered in this order.
inline constexpr std::array<std::string_view, 4> kHotkeys = {"alt+q", "alt+f", "alt+x", "alt+d"};

enum class TrayButtonKind { left, right, middle };

void on_tray_icon_event(App& app, TrayButtonKind button, bool released);

void on_hotkey(App& app, const Shortcut& shortcut, bool pressed);

}  // namespace ql
