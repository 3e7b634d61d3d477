/*
 * Starts three detached threads, then makes the tray icon, starts the clipboard watcher and
 * registers the hot keys, handing tray and hot keys back to the caller. Clicks and key presses
 * return through callbacks into on_tray_icon_event and on_hotkey. Threads and callbacks hold `app`
 * by reference and nothing joins the threads, so `app` must outlive them all.
 */
#include "shell/app_setup.hpp"

#include <cstdio>
#include <thread>

#include "app/assets.hpp"
#include "core/debug_log.hpp"
#include "shell/desktop_events.hpp"
#include "shell/startup_threads.hpp"
#include "shell/web_view_watchdog.hpp"

namespace ql {
namespace {

TrayButtonKind kind_of(platform::TrayButton button) {
  switch (button) {
    case platform::TrayButton::left:
      return TrayButtonKind::left;
    case platform::TrayButton::right:
      return TrayButtonKind::right;
    case platform::TrayButton::middle:
      return TrayButtonKind::middle;
  }
  // A value that matches no case counts as middle, which on_tray_icon_event ignores.
  return TrayButtonKind::middle;
}

std::unique_ptr<platform::Tray> make_tray(App& app) {
  platform::TrayOptions options;
  options.id = "tray";
  options.tooltip = app.config().main_window.title;
  options.icons = embedded_icon_images();
  auto tray = app.desktop().create_tray(options, [&app](const platform::TrayClick& click) {
    on_tray_icon_event(app, kind_of(click.button), click.released);
  });
  if (!tray) {
    // Desktops without any tray host exist (bare X sessions, stock GNOME); the program is
    // still reachable through its hot keys and a second start.
    debug_log("tray: no tray icon: " + tray.error().message);
    return nullptr;
  }
  return std::move(tray).value();
}

std::unique_ptr<platform::GlobalHotkeys> register_hotkeys(App& app) {
  auto hotkeys = app.desktop().create_hotkeys(
      [&app](const Shortcut& shortcut, bool pressed) { on_hotkey(app, shortcut, pressed); });
  for (const HotkeyBinding& binding : kHotkeys) {
    const std::string_view key = binding.shortcut;
    auto shortcut = parse_shortcut(key);
    // A shortcut that does not parse and one the desktop refuses end in the same message. Neither
    // stops the loop, so one taken key leaves the remaining bindings working.
    Result<void> added = shortcut ? hotkeys->add(*shortcut) : Result<void>(shortcut.error());
    if (!added) {
      // A string_view need not end in a null byte, so its length is passed along: "alt+q" prints
      // as 5 characters.
      std::fprintf(stderr, "快捷键 %.*s 注册失败（可能被其他程序占用）: %s\n",
                   static_cast<int>(key.size()), key.data(), added.error().message.c_str());
    }
  }
  return hotkeys;
}

}  // namespace

DesktopHandles app_setup(App& app, std::vector<std::string> argv) {
  std::thread(web_view_startup_watchdog, default_watchdog_options(std::move(argv))).detach();
  std::thread([&app] { startup_show_thread(app); }).detach();
  std::thread([&app] { precreate_windows(app); }).detach();
  DesktopHandles handles;
  handles.tray = make_tray(app);
  app.commands().run_action(app, kStartClipboardWatcherAction);
  handles.hotkeys = register_hotkeys(app);
  return handles;
}

}  // namespace ql
