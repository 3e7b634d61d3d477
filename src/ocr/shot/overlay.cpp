#include "ocr/shot/overlay.hpp"

#include <array>
#include <chrono>
#include <memory>
#include <utility>

#include "app/window_catalogue.hpp"
#include "core/debug_log.hpp"
#include "core/main_loop.hpp"
#include "ocr/shot/shot_png.hpp"

namespace ql::shot {
namespace {

using std::chrono::milliseconds;

// Checks at about 0.25, 0.5, 1, 2 and 4 s after the overlay was built.
constexpr std::array<milliseconds, 5> kWatchdogDelays = {milliseconds(250), milliseconds(250),
                                                         milliseconds(500), milliseconds(1000),
                                                         milliseconds(2000)};

bool contains(const platform::ScreenRect& area, int x, int y) {
  return area.width > 0 && area.height > 0 && area.x <= x && x - area.x < area.width &&
         area.y <= y && y - area.y < area.height;
}

void place_overlay(WindowHost& windows, const platform::ScreenRect& area) {
  windows.set_frame(kOverlayWindow, area.x, area.y, area.width, area.height);
}

void watch_overlay(App& app, std::size_t check) {
  if (check >= kWatchdogDelays.size()) return;
  run_on_main_after(kWatchdogDelays[check], [&app, check] {
    WindowHost& windows = app.windows();
    if (!windows.exists(kOverlayWindow)) return;
    if (!windows.is_visible(kOverlayWindow)) {
      windows.show(kOverlayWindow);
      windows.focus_view(kOverlayWindow);
      debug_log("overlay: 看门狗恢复可见性");
    }
    watch_overlay(app, check + 1);
  });
}

WindowSpec overlay_window_spec(const platform::ScreenRect& area) {
  WindowSpec spec;
  spec.label = kOverlayWindow;
  spec.page = "overlay.html";
  spec.title = "截图翻译";
  spec.width = area.width;
  spec.height = area.height;
  spec.x = area.x;
  spec.y = area.y;
  spec.decorations = false;
  spec.transparent = true;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  spec.resizable = false;
  spec.focused = true;
  spec.visible = true;
  return spec;
}

// The picture goes into the slot with the window it belongs to, so the slot always holds the
// picture of the overlay that is open (a build that fails leaves the open one's picture).
void create_overlay_window(App& app, FrozenScreenSlot& slot,
                           std::shared_ptr<const FrozenScreen> frozen,
                           const platform::ScreenRect& area) {
  WindowHost& windows = app.windows();
  if (!windows.create(overlay_window_spec(area))) {
    debug_log("overlay 窗口创建失败: 已有同名窗口 overlay");
    return;
  }
  slot.put(std::move(frozen));
  place_overlay(windows, area);
  windows.focus(kOverlayWindow);
  windows.focus_view(kOverlayWindow);
  debug_log("overlay: 窗口创建完成，看门狗启动");
  watch_overlay(app, 0);
}

// On the interactive pool: the monitor's picture, then the overlay over it (on the loop).
void capture_then_open(App& app, FrozenScreenSlot& slot, const platform::Monitor& monitor) {
  expect_pool(app.interactive(), "the overlay's picture");
  auto frozen = std::make_shared<FrozenScreen>();
  frozen->monitor = monitor;
  if (auto image = app.desktop().screen().capture(monitor.area)) {
    frozen->image = std::move(*image);
    const CropRect whole{0, 0, static_cast<std::uint32_t>(frozen->image.width),
                         static_cast<std::uint32_t>(frozen->image.height)};
    if (auto png = encode_png(frozen->image, whole))
      frozen->backdrop = png_data_address(*png);
    else
      debug_log("overlay: 背景编码失败: " + png.error().message);
  } else {
    debug_log("overlay: 截屏失败：" + image.error().message);
    frozen = nullptr;
  }
  run_on_main([&app, &slot, frozen = std::shared_ptr<const FrozenScreen>(std::move(frozen)),
               area = monitor.area]() mutable {
    create_overlay_window(app, slot, std::move(frozen), area);
  });
}

}  // namespace

std::optional<platform::Monitor> monitor_at_cursor(platform::Screen& screen) {
  const auto monitors = screen.monitors();
  if (monitors.empty()) return std::nullopt;
  if (const auto pointer = screen.pointer()) {
    for (const platform::Monitor& monitor : monitors)
      if (contains(monitor.area, pointer->x, pointer->y)) return monitor;
  }
  return monitors.front();
}

Result<void> start_screenshot(App& app, FrozenScreenSlot& slot) {
  const auto monitor = monitor_at_cursor(app.desktop().screen());
  if (!monitor) return fail("未找到显示器");
  WindowHost& windows = app.windows();
  if (windows.exists(kOverlayWindow)) {
    const auto frozen = slot.peek();
    if (frozen && frozen->monitor.area == monitor->area) {
      // The open overlay covers this monitor: a new picture now would be of the overlay
      // itself, so the one it shows is kept.
      place_overlay(windows, monitor->area);
      windows.show(kOverlayWindow);
      windows.focus(kOverlayWindow);
      windows.focus_view(kOverlayWindow);
      debug_log("overlay: 复用已有窗口并更新屏幕坐标");
      return {};
    }
    // Another monitor (or one whose picture failed): its own picture now, under a new
    // overlay, as for a first press; the selection and the card follow that picture.
    windows.close(kOverlayWindow);
    slot.take();
    debug_log("overlay: 换到指针所在的显示器，重新截屏");
  }
  app.interactive().post(
      [&app, &slot, monitor = *monitor] { capture_then_open(app, slot, monitor); });
  return {};
}

Result<json> shot_cancel(App& app, FrozenScreenSlot& slot) {
  if (app.windows().exists(kOverlayWindow)) app.windows().close(kOverlayWindow);
  slot.take();
  return json(nullptr);
}

Result<json> shot_backdrop(FrozenScreenSlot& slot) {
  const auto frozen = slot.peek();
  if (!frozen || frozen->backdrop.empty()) return json(nullptr);
  return json(frozen->backdrop);
}

}  // namespace ql::shot
