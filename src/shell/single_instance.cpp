#include "shell/single_instance.hpp"

#include "core/debug_log.hpp"

namespace ql {

bool try_bring_existing_instance(const AppConfig& config, platform::WindowSystem& windows) {
  // Only the found window's owner can show it properly (its toolkit must know), so the
  // request travels as a message its own loop handles.
  if (!windows.bring_running_instance_to_front(config.main_window.title)) return false;
  debug_log("try_bring_existing_instance: 发现已运行窗口，拉至前台并退出本次启动");
  return true;
}

}  // namespace ql
