/*
 * Checks how the program decides to run without the browser sandbox, and what it then puts into
 * the environment. The marker file's path comes from the user's data folder; decide_sandbox looks
 * at a forcing variable first and at that marker second. Choosing no sandbox also fills in the
 * launch arguments that apply_nosandbox_args sets. Both the environment and the global
 * degraded_mode are shared by the whole process, so the tests override the variables in scopes and
 * reset the flag by hand.
 */
#include "shell/nosandbox.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/app_state.hpp"
#include "support/temp_dir.hpp"

namespace ql {
namespace {

// Unset and empty read the same here. The null check is needed because a std::string must not be
// built from a null pointer.
std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TEST(NoSandbox, MarkerPathFollowsTheUserDataFolder) {
  test::TempDir dir;
  {
    test::ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
    EXPECT_EQ(nosandbox_marker_path(), dir.path() / "com.quorlin.desktop" / ".nosandbox");
  }
  // From here on the data variable is unset, so the path falls back to HOME, and with HOME unset
  // too, to the current folder.
  test::ScopedEnv data("XDG_DATA_HOME", nullptr);
  {
    test::ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(nosandbox_marker_path(), "/home/someone/.local/share/com.quorlin.desktop/.nosandbox");
  }
  test::ScopedEnv home("HOME", nullptr);
  EXPECT_EQ(nosandbox_marker_path(),
            std::filesystem::path(".") / "com.quorlin.desktop" / ".nosandbox");
}

TEST(NoSandbox, MarkerHoldsOneCharacterAndReplacesOldContent) {
  test::TempDir dir;
  const auto path = dir / ".nosandbox";
  // Longer than the single character written next, so a write that failed to truncate would leave
  // a visible tail.
  std::ofstream(path) << "old content";
  ASSERT_TRUE(write_nosandbox_marker(path).ok());
  std::stringstream content;
  content << std::ifstream(path).rdbuf();
  EXPECT_EQ(content.str(), "1");
  EXPECT_FALSE(write_nosandbox_marker(dir / "missing-folder" / ".nosandbox").ok());
}

TEST(NoSandbox, LaunchArgumentsWithAndWithoutDebugPort) {
  struct Case {
    const char* port;
    std::string args;
    std::string inspector;
  };
  // Valid ports end at 65535, so 65536 is the first value too high. The earlier "user value"
  // appears in none of the results: the arguments are replaced, not extended.
  const Case cases[] = {
      {nullptr, "--no-sandbox", ""},
      {"", "--no-sandbox", ""},
      {"9222", "--no-sandbox --remote-debugging-port=9222 --remote-allow-origins=*",
       "127.0.0.1:9222"},
      // Anything but a port number never reaches the launch options.
      {"9222 --foo", "--no-sandbox", ""},
      {"0", "--no-sandbox", ""},
      {"65536", "--no-sandbox", ""},
      {"0.0.0.0:9222", "--no-sandbox", ""},
  };
  test::TempDir tmp;
  test::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port ? c.port : "(unset)");
    test::ScopedEnv port("QL_CDP_PORT", c.port);
    test::ScopedEnv args("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "user value");
    test::ScopedEnv inspector("WEBKIT_INSPECTOR_HTTP_SERVER", nullptr);
    test::ScopedEnv sandbox("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", nullptr);
    // Reset for each case, or the true left by an earlier call would satisfy the check below.
    degraded_mode = false;
    apply_nosandbox_args();
    EXPECT_TRUE(degraded_mode);
    EXPECT_EQ(env_or_empty("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"), c.args);
    EXPECT_EQ(env_or_empty("WEBKIT_INSPECTOR_HTTP_SERVER"), c.inspector);
    EXPECT_EQ(env_or_empty("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"), "1");
    EXPECT_EQ(inspector_enabled(), !c.inspector.empty());
    degraded_mode = false;
    // The port variable is still set at this point, so the inspector needs both the degraded mode
    // and a valid port.
    EXPECT_FALSE(inspector_enabled()) << "a port alone opens nothing";
  }
}

TEST(NoSandbox, DecisionForcedFirstThenMarker) {
  test::TempDir dir;
  test::TempDir tmp;
  test::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  test::ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
  struct Case {
    const char* forced;
    bool marker;
    SandboxChoice expected;
  };
  // Only the exact text "1" forces; "01", " 1" and "true" count as not set. With "1" and a marker
  // together the answer is forced, which shows the order of the two checks.
  const Case cases[] = {
      {nullptr, false, SandboxChoice::sandboxed}, {"true", false, SandboxChoice::sandboxed},
      {"01", false, SandboxChoice::sandboxed},    {" 1", false, SandboxChoice::sandboxed},
      {"1", false, SandboxChoice::forced},        {"1", true, SandboxChoice::forced},
      {"true", true, SandboxChoice::marker},      {nullptr, true, SandboxChoice::marker},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.forced ? c.forced : "(unset)") + (c.marker ? " + marker" : ""));
    // Clears the marker of the case before, since all cases share one data folder.
    std::filesystem::remove_all(dir.path() / "com.quorlin.desktop");
    if (c.marker) std::filesystem::create_directories(nosandbox_marker_path());  // a folder counts
    test::ScopedEnv forced("QL_FORCE_NOSANDBOX", c.forced);
    test::ScopedEnv args("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", nullptr);
    EXPECT_EQ(decide_sandbox(), c.expected);
    // The decision also applies the arguments, so the variable is empty exactly when the sandbox
    // stays on.
    EXPECT_EQ(env_or_empty("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS").empty(),
              c.expected == SandboxChoice::sandboxed);
  }
}

}  // namespace
}  // namespace ql
