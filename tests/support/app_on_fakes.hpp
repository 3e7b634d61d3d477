#pragma once
// A whole App on the fake window host and the fake desktop, with its debug log in a private
// temporary folder.
#include <fstream>
#include <sstream>
#include <string>

#include "app/app.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "support/fake_windows.hpp"
#include "support/temp_dir.hpp"

namespace ql::test {

struct AppOnFakes {
  // The debug log's lines written so far, as one text.
  std::string debug_log_text() const {
    std::stringstream text;
    text << std::ifstream(tmp / "quorlin-debug.log").rdbuf();
    return text.str();
  }

  TempDir tmp;
  ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
  AppConfig config;
  FakeWindows windows;
  platform::fake::FakeDesktop desktop;
  App app{config, nullptr, windows, desktop, [](int) {}};
};

}  // namespace ql::test
