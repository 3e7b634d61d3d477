// What a start changes in its own environment: a runtime folder WebKit's sandbox cannot use is
// replaced by the cache folder (or the sandbox goes off), a bus address that leads nowhere is
// dropped, and what can be used is left alone.
#include "core/environment_settling.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "core/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace ql {
namespace {

// A Unix socket that listens at a path or, with a leading '@', under an abstract name.
class ListeningSocket {
 public:
  // Binds and listens at once and records the outcome instead of throwing, so a test must check
  // listening() before it relies on the socket.
  explicit ListeningSocket(const std::string& name) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    // Zero-filling supplies the NUL that ends a path and the leading NUL that marks an abstract
    // name, which is why the copy below skips byte 0 for the latter.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const bool abstract = name.starts_with('@');
    std::memcpy(address.sun_path + (abstract ? 1 : 0), name.data() + (abstract ? 1 : 0),
                name.size() - (abstract ? 1 : 0));
    // An abstract name is delimited by length alone, so a byte too many would become part of it.
    // "@ab" counts 3 bytes (NUL, a, b), while the path "/ab" counts 4 with its closing NUL.
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
    listening_ = ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                 ::listen(fd_.get(), 4) == 0;
  }
  bool listening() const { return listening_; }

 private:
  UniqueFd fd_;
  bool listening_ = false;
};

// Pads the base with one long name to exactly the given length: a base of 20 characters and a
// length of 81 give a slash and 60 letters. A longer base is cut to fit. The folder is not
// created, so callers get a path that is normally missing too.
std::string long_folder(const std::filesystem::path& base, std::size_t length) {
  std::string path = base.string() + "/";
  while (path.size() < length) path += 'r';
  path.resize(length);
  return path;
}

// 108 bytes less the NUL and the 27 of the suffix leave 80.
TEST(EnvironmentSettling, TheSandboxSocketBoundLeavesRoomForTheProxySocket) {
  // sun_path holds 108 bytes with its NUL; "/webkitgtk/bus-proxy-XXXXXX" takes 27 of them.
  EXPECT_EQ(longest_sandbox_runtime_folder(), 80u);
}

// Each unusable runtime folder must lead to exactly one change, to the cache folder, with the
// sandbox still usable. The cache path has to stay within the 80-character bound itself, so this
// relies on a short temp folder path.
TEST(EnvironmentSettling, RuntimeFoldersTheSandboxCannotUseGiveWayToTheCacheFolder) {
  test::TempDir dir;
  const auto usable = dir / "runtime";
  std::filesystem::create_directory(usable);
  const auto file = dir / "a-file";
  test::write_file(file, "x");
  const std::string cache = (dir / "cache").string();  // missing: made by the settling
  struct Case {
    const char* name;
    std::optional<std::string> runtime;
    bool replaced;
  };
  const Case cases[] = {
      {"usable", usable.string(), false},
      {"unset", std::nullopt, true},
      {"empty", "", true},
      {"relative", "relative/runtime", true},
      {"missing", (dir / "missing").string(), true},
      {"a file", file.string(), true},
      {"too long", long_folder(dir.path(), 190), true},
      {"one past the bound", long_folder(dir.path(), longest_sandbox_runtime_folder() + 1), true},
  };
  // The cache folder is not removed between cases: "unset" is the first to need it and has it
  // made, and the later cases find it already there.
  for (const Case& c : cases) {
    std::map<std::string, std::string, std::less<>> variables{{"HOME", dir.path().string()},
                                                              {"XDG_CACHE_HOME", cache}};
    // An absent optional leaves the key out, while "" stores an empty value, so "unset" and
    // "empty" are different inputs.
    if (c.runtime) variables["XDG_RUNTIME_DIR"] = *c.runtime;
    const SettledEnvironment settled = settle_environment(Environment(variables));
    EXPECT_FALSE(settled.sandbox_unusable) << c.name;
    if (!c.replaced) {
      EXPECT_TRUE(settled.changes.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(settled.changes.size(), 1u) << c.name;
    EXPECT_EQ(settled.changes[0].name, "XDG_RUNTIME_DIR") << c.name;
    EXPECT_EQ(settled.changes[0].value, cache) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(cache)) << c.name;
  }
  struct stat info {};
  ASSERT_EQ(::stat(cache.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "the stand-in is private";
  // The bound is inclusive: at exactly 80 characters the check still fails, but its message must
  // not blame the length.
  EXPECT_TRUE(check_runtime_folder(long_folder(dir.path(), 80)).error().message.find("long") ==
              std::string::npos)
      << "80 characters fit the socket (the folder is merely missing)";
}

TEST(EnvironmentSettling, WithoutAUsableCacheFolderTheSandboxGoesOffAndARelativeValueGoes) {
  test::TempDir dir;
  // At 120 characters the cache folder exceeds the bound of 80, so it is refused as a replacement
  // and the sandbox has to be reported unusable.
  const std::string cache = long_folder(dir.path(), 120);  // too long to stand in
  struct Case {
    const char* name;
    std::optional<std::string> runtime;
    bool unset;
  };
  // Only the relative value is to be removed; the absolute ones stay as they are even though the
  // sandbox cannot use them.
  const Case cases[] = {
      {"relative", "relative/runtime", true},
      {"too long", long_folder(dir.path(), 190), false},
      {"missing", (dir / "missing").string(), false},
      {"unset", std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string, std::less<>> variables{{"XDG_CACHE_HOME", cache}};
    if (c.runtime) variables["XDG_RUNTIME_DIR"] = *c.runtime;
    const SettledEnvironment settled = settle_environment(Environment(variables));
    ASSERT_TRUE(settled.sandbox_unusable) << c.name;
    // The optional carries the reason as text, which must name the variable at fault. The
    // assertion before it makes the dereference valid.
    EXPECT_NE(settled.sandbox_unusable->find("XDG_RUNTIME_DIR"), std::string::npos) << c.name;
    ASSERT_EQ(settled.changes.size(), c.unset ? 1u : 0u) << c.name;
    if (c.unset) {
      EXPECT_EQ(settled.changes[0].value, std::nullopt) << c.name;
    }
  }
}

// A D-Bus address may list alternatives separated by semicolons. One that answers, or one that
// cannot be judged, is enough to keep the whole address.
TEST(EnvironmentSettling, ABusAddressIsDroppedOnlyWhenEverySocketItNamesRefuses) {
  test::TempDir dir;
  const std::string live_path = (dir / "bus").string();
  ListeningSocket live(live_path);
  // Abstract names are not tied to a folder, so the process id keeps parallel runs from colliding.
  const std::string abstract_name = "ql-settling-test-" + std::to_string(::getpid());
  ListeningSocket live_abstract("@" + abstract_name);
  ASSERT_TRUE(live.listening() && live_abstract.listening());
  const auto not_a_socket = dir / "plain-file";
  test::write_file(not_a_socket, "");
  // D-Bus addresses allow percent escapes: a path ending in "/bus" becomes one ending in "%2fbus",
  // and it must be decoded to reach the same live socket.
  std::string escaped = live_path;
  escaped.replace(escaped.rfind('/'), 1, "%2f");

  struct Case {
    std::string address;
    bool nowhere;
  };
  const Case cases[] = {
      {"unix:path=/nonexistent", true},
      {"unix:path=/nonexistent,guid=0123456789abcdef0123456789abcdef", true},
      {"unix:abstract=" + abstract_name + "-gone", true},
      {"unix:path=" + not_a_socket.string(), true},
      {"unix:path=/nonexistent;unix:abstract=" + abstract_name + "-gone", true},
      {"unix:path=" + live_path, false},
      {"unix:path=" + escaped, false},
      {"unix:abstract=" + abstract_name + ",guid=0123", false},
      {"unix:path=/nonexistent;unix:path=" + live_path, false},
      // Transports that cannot be checked cheaply are kept.
      {"tcp:host=127.0.0.1,port=1", false},
      {"unix:path=/nonexistent;tcp:host=127.0.0.1,port=1", false},
      {"unix:runtime=yes", false},
      {"autolaunch:", false},
      {"unix:path=/bad%zzescape", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bus_address_leads_nowhere(c.address), c.nowhere) << c.address;
    // The runtime folder given here is usable, so a change in the result can only concern the bus
    // address and the counts below stay exact.
    const Environment environment(
        {{"XDG_RUNTIME_DIR", dir.path().string()}, {"DBUS_SESSION_BUS_ADDRESS", c.address}});
    const SettledEnvironment settled = settle_environment(environment);
    if (c.nowhere) {
      ASSERT_EQ(settled.changes.size(), 1u) << c.address;
      EXPECT_EQ(settled.changes[0].name, "DBUS_SESSION_BUS_ADDRESS");
      EXPECT_EQ(settled.changes[0].value, std::nullopt) << "unset";
    } else {
      EXPECT_TRUE(settled.changes.empty()) << c.address;
    }
  }
}

TEST(EnvironmentSettling, ChangesAreAppliedToTheProcess) {
  // The names belong to this test alone, so applying the changes does not disturb settings that
  // other code reads.
  test::ScopedEnv runtime{"QL_SETTLING_TEST_SET", nullptr};
  test::ScopedEnv bus{"QL_SETTLING_TEST_UNSET", "something"};
  // A change with a value sets the variable, and one with nullopt removes it rather than leaving
  // it empty.
  apply_environment_changes(
      {{"QL_SETTLING_TEST_SET", "/somewhere", ""}, {"QL_SETTLING_TEST_UNSET", std::nullopt, ""}});
  EXPECT_STREQ(std::getenv("QL_SETTLING_TEST_SET"), "/somewhere");
  EXPECT_EQ(std::getenv("QL_SETTLING_TEST_UNSET"), nullptr);
}

}  // namespace
}  // namespace ql
