#pragma once
// The application handle: what every command, handler and thread reaches the program by.
// It is created once in main and lives until the process ends.
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "app/config.hpp"
#include "app/window_host.hpp"
#include "core/task_pool.hpp"
#include "platform/desktop.hpp"

namespace ql {

class App {
 public:
  App(const AppConfig& config, std::shared_ptr<HttpClient> client, WindowHost& windows,
      platform::Desktop& desktop, std::function<void(int)> request_exit);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppConfig& config() const { return config_; }
  AppState& state() { return state_; }
  WindowHost& windows() { return windows_; }
  platform::Desktop& desktop() { return desktop_; }
  TaskPool& tasks() { return tasks_; }  // async commands
  // Recognitions (ocr_image, shot_region's text) and the image reading they start with: long
  // jobs, bounded to two at a time so a drop of many large images queues here. A screenshot's
  // recognition goes in the first lane, on a third worker kept for it, so it never waits
  // behind them.
  TaskPool& blocking() { return blocking_; }
  // The short off-loop steps a key press, a click or a tray action starts (the selected-text
  // capture, the overlay's picture, a screenshot's crop and announcement): nothing long runs
  // here, so no recognition or download ever stands in front of them.
  TaskPool& interactive() { return interactive_; }
  // What the features provide; filled once at start, before the first call.
  CommandTable& commands() { return commands_; }
  const CommandTable& commands() const { return commands_; }
  void exit(int code) { request_exit_(code); }
  // Runs body on a thread of its own until the application handle is torn down: the handle's
  // destructor asks it to stop and waits for it, before anything it may read is gone. For
  // loops that run for the life of the program (the clipboard watcher).
  void run_until_closed(std::function<void(std::stop_token)> body);

 private:
  const AppConfig& config_;
  AppState state_;
  WindowHost& windows_;
  platform::Desktop& desktop_;
  CommandTable commands_;
  // Tasks may still hand jobs to the blocking pool while they wind down, and interactive steps
  // to it, so that pool is declared first and outlives them.
  TaskPool blocking_;
  TaskPool interactive_;
  TaskPool tasks_;
  std::function<void(int)> request_exit_;
  // Last, so they are stopped and joined first.
  std::vector<std::jthread> until_closed_;
};

}  // namespace ql
