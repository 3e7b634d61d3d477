#pragma once
// The desktop actions by name: what hot keys, tray clicks and start-up steps ask for. Each is
// added to the command table by the feature that carries it out.
namespace ql {

inline constexpr const char* kShowMainAction = "show_main";
inline constexpr const char* kToggleQuickWindowAction = "toggle_quick_window";
inline constexpr const char* kToggleFloatWindowAction = "toggle_float_window";
inline constexpr const char* kCaptureTextAction = "capture_text_thread";
inline constexpr const char* kStartScreenshotAction = "start_screenshot";
inline constexpr const char* kShowFloatMenuAction = "show_float_menu";
inline constexpr const char* kStartClipboardWatcherAction = "clipboard_watcher";

}  // namespace ql
