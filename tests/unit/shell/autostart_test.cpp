/*
 * Checks the desktop entry that starts the program at login, first as text and then as a file on
 * disk. One test feeds paths to autostart_entry and compares the Exec line that exec_line cuts
 * out. The others drive set_autostart and get_autostart with XDG_CONFIG_HOME pointing at a
 * temporary folder, so the entry lands in autostart/quorlin.desktop below it. Failures are
 * provoked with planted files and folder permissions, and a refused switch must leave what was
 * there in place.
 */
#include "shell/autostart.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"

namespace ql {
namespace {

// Takes the first line that begins with the key: rfind with position 0 can match only at the
// start. A missing key gives an empty string, which equals none of the expected values.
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
  // Two layers of escaping add up. Quoting turns one backslash into two, and the entry's string
  // escape doubles each again, so one becomes four; a double quote becomes \" and then \\". A
  // percent sign is doubled because a single one starts a field code.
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
  // No entry exists yet, so switching off must treat a missing file as success.
  EXPECT_EQ(set_autostart(false).value(), json(false)) << "switching off what is off";
  EXPECT_EQ(set_autostart(true).value(), json(true));
  EXPECT_EQ(get_autostart().value(), json(true));
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  std::error_code ec;
  // The entry must name the running executable, here the test binary itself. The search below uses
  // the unescaped path, so it holds only for a build path without characters that need escaping.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  EXPECT_NE(text.str().find("Exec=\"" + self + "\""), std::string::npos) << text.str();
  EXPECT_EQ(set_autostart(false).value(), json(false));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(get_autostart().value(), json(false));
}

// A switch that did not reach the entry is refused with the system's text and the entry stays
// as it was. Root writes through modes, so the folders are blocked by files where they go.
TEST(Autostart, ASwitchThatCannotReachTheEntryIsRefused) {
  struct Case {
    const char* why;
    const char* planted;  // a file made below the config home
    bool enabled;
    const char* message_part;
  };
  const Case cases[] = {
      {"switching on, the autostart folder is a file", "autostart", true, "autostart"},
      {"switching on, the entry is a folder", "autostart/quorlin.desktop/x", true, "rename"},
      {"switching off, the entry is a folder that is not empty", "autostart/quorlin.desktop/x",
       false, "quorlin.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempDir home;
    test::ScopedEnv config("XDG_CONFIG_HOME", home.path().c_str());
    const auto planted = home / c.planted;
    // For the plain "autostart" case the parent is the config home itself; for the others this
    // makes a folder where the entry file belongs, and the planted x keeps it from being empty.
    std::filesystem::create_directories(planted.parent_path());
    std::ofstream(planted) << "x";
    auto answer = set_autostart(c.enabled);
    ASSERT_FALSE(answer.ok()) << answer.value();
    EXPECT_NE(answer.error().message.find(c.message_part), std::string::npos)
        << answer.error().message;
    EXPECT_TRUE(std::filesystem::exists(planted));
  }
}

TEST(Autostart, AnUnwritableAutostartFolderRefusesSwitchingOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  test::TempDir home;
  test::ScopedEnv config("XDG_CONFIG_HOME", home.path().c_str());
  const auto folder = home / "autostart";
  std::filesystem::create_directories(folder);
  // Read and search rights still allow looking into the folder, but creating a file in it fails.
  std::filesystem::permissions(
      folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  auto answer = set_autostart(true);
  // Given back before the first ASSERT, which would leave the test early with the folder still
  // read-only.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(answer.error().message.find("Permission denied"), std::string::npos)
      << answer.error().message;
  EXPECT_EQ(get_autostart().value(), json(false));
}

}  // namespace
}  // namespace ql
