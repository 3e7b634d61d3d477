/*
 * Builds, shows, hides and re-places the float window, and runs a watchdog that shows it again if
 * it is found hidden. Background threads do the waiting, while their window work is sent to the
 * main loop, where they first check that the owner still lives. Each toggle or open raises
 * float_epoch, and a watchdog that carries an older number stops at its next check. That way a
 * watchdog does not undo a later hide by the toggle.
 */
#include "float/float_window.hpp"

#include <array>
#include <thread>

#include "app/window_catalogue.hpp"
#include "core/concat.hpp"
#include "core/debug_log.hpp"
#include "core/main_loop.hpp"
#include "float/float_geometry.hpp"

namespace ql {
namespace {

using std::chrono::milliseconds;

// Checks at about 0.25, 0.5, 1, 2 and 4 s after the watchdog starts.
constexpr std::array<milliseconds, 5> kWatchdogDelays = {milliseconds{250}, milliseconds{250},
                                                         milliseconds{500}, milliseconds{1000},
                                                         milliseconds{2000}};
// The longest a background thread waits for the loop to carry out one step.
constexpr milliseconds kLoopWait{5000};

Point default_position(App& app) {
  return default_float_position(app.desktop().screen().monitors());
}

int primary_scale(App& app) {
  const auto primary = primary_monitor(app.desktop().screen().monitors());
  // Never below 1, because create_float_window divides by it.
  return primary && primary->scale > 0 ? primary->scale : 1;
}

// How one watchdog check came out; the last two values end the watchdog.
enum class Check { keep_watching, window_gone, epoch_changed };

}  // namespace

FloatThreads FloatThreads::real() {
  // Nothing joins a detached thread, so it may outlive the App; that is why the work checks alive
  // before using it.
  return {[](std::function<void()> work) { std::thread(std::move(work)).detach(); },
          [](milliseconds delay) { std::this_thread::sleep_for(delay); }};
}

void toggle_float_window(App& app, const FloatThreads& threads) {
  // fetch_add returns the old value, so adding 1 gives this toggle's own number. It is raised
  // before the hide is queued, so a running watchdog finds the newer number once the window is
  // hidden.
  const std::uint64_t epoch = app.state().float_epoch.fetch_add(1) + 1;
  // The queued work takes the copy without the owner; holding the owner would keep alive from ever
  // expiring.
  run_or_queue_on_main([&app, threads = threads.for_background(), epoch] {
    if (threads.alive.expired()) return;
    WindowHost& windows = app.windows();
    if (!windows.exists(kFloatWindow)) {
      debug_log("float: toggle 无窗口 → 创建");
      // Handed to start because create_float_window waits for the loop, and this code is itself
      // running on the loop.
      threads.start([&app, threads, epoch] { create_float_window(app, epoch, threads); });
      return;
    }
    const bool visible = windows.is_visible(kFloatWindow);
    debug_log(concat("float: toggle 已存在窗口 visible=", visible ? "true" : "false"));
    if (visible) {
      windows.hide(kFloatWindow);
      app.state().float_panel_mode = false;
    } else {
      windows.show(kFloatWindow);
      windows.focus_view(kFloatWindow);
    }
  });
}

void create_float_window(App& app, std::uint64_t epoch, const FloatThreads& threads) {
  // The label is checked and the window built in one step on the loop, so two builds racing
  // each other make one window; the loser is refused and only logged.
  const auto built = call_on_main(
      [&app, alive = threads.alive]() -> bool {
        // Tested inside the step on the loop, since the owner may have gone while the step was
        // queued.
        if (alive.expired()) return false;
        const auto [x, y] = default_position(app);
        // Placed before it is first mapped, so it never flashes up somewhere else.
        WindowSpec spec = float_window_spec();
        const int scale = primary_scale(app);
        // default_position gives physical pixels, and the spec gets them divided by the scale:
        // 3680 at scale 2 becomes 1840.
        spec.x = x / scale;
        spec.y = y / scale;
        spec.visible = false;
        if (!app.windows().create(spec)) {
          debug_log("float 窗口创建失败: a window labelled float exists already");
          return false;
        }
        // Sets the exact physical position, as the division above may have dropped a remainder:
        // 1365 / 2 gives 682, which is only 1364 again.
        app.windows().move(kFloatWindow, x, y);
        debug_log(concat("float: 初始位置 x=", std::to_string(x), ", y=", std::to_string(y)));
        app.windows().show(kFloatWindow);
        app.windows().focus_view(kFloatWindow);
        return true;
      },
      kLoopWait);
  // Empty means the loop gave no result in time; false means the owner was gone or a window
  // existed already. Neither starts a watchdog from here.
  if (!built || !*built) return;
  debug_log("float: 窗口创建完成，看门狗启动");
  start_float_watchdog(app, epoch, threads);
}

void start_float_watchdog(App& app, std::uint64_t epoch, const FloatThreads& threads) {
  // The lambda keeps a background copy, so a watchdog started from a command handler does not hold
  // the owner.
  threads.start(
      [&app, epoch, threads = threads.for_background()] { float_watchdog(app, epoch, threads); });
}

// Sleeps on its own thread and makes each check as one step on the loop, so existence, epoch and
// visibility are judged together. It ends after the five delays, or earlier when the window is
// gone or the epoch has moved on.
void float_watchdog(App& app, std::uint64_t epoch, const FloatThreads& threads) {
  debug_log(concat("float: 看门狗启动 (epoch=", std::to_string(epoch), ")"));
  for (const milliseconds delay : kWatchdogDelays) {
    threads.sleep(delay);
    const auto check = call_on_main(
        [&app, epoch, alive = threads.alive] {
          if (alive.expired()) return Check::window_gone;
          WindowHost& windows = app.windows();
          if (!windows.exists(kFloatWindow)) return Check::window_gone;
          if (app.state().float_epoch.load() != epoch) return Check::epoch_changed;
          // The view only: presenting the window would take the activation from main.
          windows.focus_view(kFloatWindow);
          if (!windows.is_visible(kFloatWindow)) {
            windows.show(kFloatWindow);
            debug_log("float: 看门狗恢复窗口可见性");
          }
          return Check::keep_watching;
        },
        kLoopWait);
    // A check that timed out is empty and equals neither value, so the watchdog goes on to the
    // next delay.
    if (check == Check::window_gone) {
      debug_log("float: 看门狗退出（窗口不存在）");
      return;
    }
    if (check == Check::epoch_changed) {
      debug_log("float: 看门狗退出（epoch 变化）");
      return;
    }
  }
  debug_log("float: 看门狗结束");
}

Result<json> open_float(App& app, const FloatThreads& threads) {
  WindowHost& windows = app.windows();
  if (!windows.exists(kFloatWindow)) {
    // With no window to hide, the toggle takes its building path, which raises the epoch and
    // starts the watchdog itself.
    toggle_float_window(app, threads);
    return json(nullptr);
  }
  // The new number retires any earlier watchdog before a fresh one starts below.
  const std::uint64_t epoch = app.state().float_epoch.fetch_add(1) + 1;
  const auto [x, y] = default_position(app);
  windows.move(kFloatWindow, x, y);
  // A panel moved to the ball's corner would stick out of the monitor: pulled back inside.
  if (auto frame = windows.frame(kFloatWindow)) {
    // The frame supplies its size and scale, and the corner is the one just asked for, so the
    // result does not depend on whether the frame reflects the move yet.
    frame->x = x;
    frame->y = y;
    if (auto monitor = monitor_of(*frame, app.desktop().screen().monitors())) {
      const Point inside = keep_inside(*frame, monitor->area);
      if (inside != Point{x, y}) windows.move(kFloatWindow, inside.first, inside.second);
    }
  }
  windows.focus_view(kFloatWindow);
  windows.show(kFloatWindow);
  start_float_watchdog(app, epoch, threads);
  debug_log("float: open 命令已恢复到主屏可见区域");
  return json(nullptr);
}

Result<json> close_float(App& app) {
  // The window is only hidden, so the next open finds it again; closing when there is none
  // succeeds as well.
  if (app.windows().exists(kFloatWindow)) app.windows().hide(kFloatWindow);
  return json(nullptr);
}

}  // namespace ql
