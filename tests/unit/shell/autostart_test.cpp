#include "shell/autostart.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"

namespace ql {
namespace {

std::string exec_line(const std::string& entry) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Exec=", 0) == 0) return line.substr(5);
  return "";
}

TEST(Autostart, ExecQuotesThePathForTheDesktopEntryFormat) {
  struct Case {
    std::string path;
    std::string exec;
  };
  const Case cases[] = {
      {"/usr/bin/quorlin", R"("/usr/bin/quorlin")"},
      {"/opt/My Apps/quorlin", R"("/opt/My Apps/quorlin")"},
      {"/opt/a\"b/quorlin", R"("/opt/a\\"b/quorlin")"},
      {"/opt/$HOME/`x`/quorlin", R"("/opt/\\$HOME/\\`x\\`/quorlin")"},
      {"/opt/back\\slash/quorlin", R"("/opt/back\\\\slash/quorlin")"},
      {"/opt/100%/quorlin", R"("/opt/100%%/quorlin")"},
      {"/opt/岚栖/quorlin", R"("/opt/岚栖/quorlin")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto entry = autostart_entry(c.path);
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ(exec_line(*entry), c.exec);
    EXPECT_NE(entry->find("\nName=Quorlin\n"), std::string::npos);
    EXPECT_EQ(entry->rfind("[Desktop Entry]\n", 0), 0u);
  }
  // A line break in the path would start new keys of its own: refused.
  for (const char* bad : {"/opt/a\nExec=/bin/evil", "/opt/a\rb", "/opt/\x01"}) {
    EXPECT_FALSE(autostart_entry(bad).ok()) << bad;
  }
}

TEST(Autostart, SwitchOnAndOffThroughTheEntryFile) {
  test::TempDir home;
  test::ScopedEnv config("XDG_CONFIG_HOME", home.path().c_str());
  const auto path = home / "autostart" / "quorlin.desktop";
  EXPECT_EQ(get_autostart().value(), json(false));
  EXPECT_EQ(set_autostart(false).value(), json(false)) << "switching off what is off";
  EXPECT_EQ(set_autostart(true).value(), json(true));
  EXPECT_EQ(get_autostart().value(), json(true));
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  EXPECT_NE(text.str().find("Exec=\"" + self + "\""), std::string::npos) << text.str();
  EXPECT_EQ(set_autostart(false).value(), json(false));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(get_autostart().value(), json(false));
}

}  // namespace
}  // namespace ql
