/*
 * Resizes the float window to the ball or the panel and pulls it back onto its monitor, and
 * gathers the frame, monitor and pointer for the page's dock record. Setting the mode succeeds
 * quietly when there is no window, frame or monitor to work with. The dock query reports a failure
 * in those cases, because it has nothing to answer with.
 */
#include "float/float_mode.hpp"

#include "app/window_catalogue.hpp"
#include "float/float_geometry.hpp"

namespace ql {
namespace {

constexpr int kPanelWidth = 340, kPanelHeight = 400;

}  // namespace

Result<json> set_float_mode(App& app, const std::string& mode, std::optional<double> size) {
  // Any other string means the ball.
  const bool panel = mode == "panel";
  // Recorded before the window is looked for, so the mode is kept even when none exists.
  app.state().float_panel_mode = panel;
  WindowHost& windows = app.windows();
  if (!windows.exists(kFloatWindow)) return json(nullptr);
  const int side = ball_side(size);
  if (panel)
    windows.resize(kFloatWindow, kPanelWidth, kPanelHeight);
  else
    windows.resize(kFloatWindow, side, side);
  // Read after the resize, because the larger shape may stick out: at scale 1 a 96 pixel ball at x
  // = 1824 just fits a 1920 wide monitor, while the 340 pixel panel has to move to 1580.
  const auto frame = windows.frame(kFloatWindow);
  if (!frame) return json(nullptr);
  const auto monitor = monitor_of(*frame, app.desktop().screen().monitors());
  if (!monitor) return json(nullptr);
  const Point inside = keep_inside(*frame, monitor->area);
  if (inside != Point{frame->x, frame->y}) windows.move(kFloatWindow, inside.first, inside.second);
  return json(nullptr);
}

Result<ordered_json> get_float_dock_info(App& app) {
  WindowHost& windows = app.windows();
  if (!windows.exists(kFloatWindow)) return fail("no float window");
  const auto frame = windows.frame(kFloatWindow);
  if (!frame) return fail("the float window has no position yet");
  platform::Screen& screen = app.desktop().screen();
  const auto monitors = screen.monitors();
  auto monitor = monitor_of(*frame, monitors);
  // A window lying off every monitor is still described, against the primary one.
  if (!monitor) monitor = primary_monitor(monitors);
  if (!monitor) return fail("no monitor");
  // The X server's pointer: after a window drag the page never hears the button go up.
  const platform::PointerState pointer = screen.pointer().value_or(platform::PointerState{});
  return dock_info(*frame, *monitor, pointer);
}

}  // namespace ql
