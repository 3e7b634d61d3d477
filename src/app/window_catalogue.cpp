#include "app/window_catalogue.hpp"

namespace ql {
namespace {

constexpr const char* kLabels[] = {kMainWindow,      kQuickWindow,   kFloatWindow,
                                   kFloatMenuWindow, kInplaceWindow, kOverlayWindow};

struct Size {
  int width, height, min_width, min_height;
};

// The small windows float above the others, outside the task bar, without a frame.
WindowSpec popup(const char* label, const char* page, const char* title, Size size, bool resizable,
                 bool transparent, bool visible) {
  WindowSpec spec;
  spec.label = label;
  spec.page = page;
  spec.title = title;
  spec.width = size.width;
  spec.height = size.height;
  spec.min_width = size.min_width;
  spec.min_height = size.min_height;
  spec.decorations = false;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  spec.resizable = resizable;
  spec.transparent = transparent;
  spec.visible = visible;
  return spec;
}

}  // namespace

std::span<const char* const> window_labels() {
  return kLabels;
}

WindowSpec main_window_spec() {
  WindowSpec spec;
  spec.label = kMainWindow;
  spec.page = "index.html";
  spec.title = "岚栖 Quorlin";
  spec.width = 980;
  spec.height = 640;
  spec.min_width = 760;
  spec.min_height = 480;
  spec.decorations = false;
  spec.resizable = true;
  spec.visible = true;
  // Shown again where the user left it: a window manager places a mapped window anew.
  spec.placement = Placement::kept;
  return spec;
}

WindowSpec quick_window_spec(bool visible) {
  WindowSpec spec =
      popup(kQuickWindow, "index.html", "速查翻译", {500, 380, 360, 240}, true, false, visible);
  spec.placement = Placement::pointer_then_kept;
  return spec;
}

// Shown as the toggle builds it; see toggle_float_window for where it appears first.
WindowSpec float_window_spec() {
  WindowSpec spec =
      popup(kFloatWindow, "float.html", "岚栖小浮窗", {96, 96, 0, 0}, false, true, true);
  spec.placement = Placement::kept;
  spec.focused = false;  // the ball never takes the activation from the window in use
  spec.outline = WindowOutline{0, 14, true};  // as float.css draws the ball and the panel
  spec.native_intake = true;
  return spec;
}

WindowSpec float_menu_window_spec() {
  WindowSpec spec = popup(kFloatMenuWindow, "menu.html", "Quorlin 快捷菜单", {252, 280, 220, 240},
                          false, true, false);
  spec.outline = WindowOutline{10, 12, false};  // the card of menu.html, inside its shadow's margin
  return spec;
}

WindowSpec inplace_window_spec() {
  return popup(kInplaceWindow, "inplace.html", "原位翻译", {380, 240, 300, 180}, true, true, false);
}

std::vector<WindowSpec> precreated_window_specs() {
  return {float_menu_window_spec(), quick_window_spec(false), inplace_window_spec()};
}

}  // namespace ql
