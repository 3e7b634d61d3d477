#pragma once
// A whole App on a fake window host, and a way to call commands the way the web-view host
// does: replies arrive through the default GLib main context, which the test iterates.
#include <gtest/gtest.h>
#include <filesystem>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/command.hpp"
#include "app/command_table.hpp"
#include "core/json.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "support/fake_windows.hpp"
#include "support/main_context.hpp"
#include "support/temp_dir.hpp"

namespace ql::test {

struct Answer {
  bool ok = false;
  std::string payload;  // JSON text when ok, else the rejection text
  std::thread::id thread;
};

// Every answer a call received, in order (a correct call has exactly one).
using Answers = std::shared_ptr<std::vector<Answer>>;

struct SentCall {
  bool known = false;  // what dispatch returned
  Reply reply;         // answered() tells whether an answer was given yet
  Answers answers;     // what reached the page side, on the main context
};

class FeatureCommands : public ::testing::Test {
 protected:
  FeatureCommands();
  ~FeatureCommands() override;

  // Sends one call and returns at once (task commands answer later).
  SentCall send(std::string name, json args);
  // Sends one call and waits for its answer; a call refused as unknown has none.
  SentCall call(std::string name, json args);

  // Commands with real bodies touch the desktop: the autostart entry, the URL handler, the
  // temp folder. They get a private home and a URL handler that does nothing.
  TempDir home_;
  ScopedEnv config_home_{"XDG_CONFIG_HOME", (home_.path() / "config").c_str()};
  ScopedEnv tmp_{"TMPDIR", home_.path().c_str()};
  // The web storage's folder exists, as the web context makes it at start.
  ScopedEnv data_home_{"XDG_DATA_HOME", (home_.path() / "data").c_str()};
  bool storage_folder_ =
      std::filesystem::create_directories(home_.path() / "data" / "com.quorlin.desktop" / "webkit");
  ScopedEnv path_;
  AppConfig config_;
  FakeWindows windows_;
  platform::fake::FakeDesktop desktop_;
  std::unique_ptr<App> app_;
};

// The names of every command the features add, in the order they are added.
const std::vector<std::string_view>& command_names();

// Arguments that every command's reader accepts.
json valid_args(std::string_view command);

}  // namespace ql::test
