// The debug log file in a temp folder of the test's own: line format, privacy of the file,
// refusal of planted links and foreign files, and stderr when the file cannot be written.
#include "core/debug_log.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/clock.hpp"
#include "support/planted_fifo.hpp"
#include "support/temp_dir.hpp"

namespace ql {
namespace {

namespace fs = std::filesystem;

// Each test points TMPDIR at a temp folder it owns, calls debug_log and compares two outputs: the
// bytes in the log file and the text captured on stderr. Several tests first put something at the
// log path, such as a link, a foreign file or a FIFO, and check that it stays untouched. The
// members depend on their order: dir must exist before tmpdir and log take their paths from it.
// The clock test at the end stands apart and does not use the fixture.
class DebugLog : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::ScopedEnv tmpdir{"TMPDIR", dir.path().c_str()};
  fs::path log = dir / "quorlin-debug.log";
  std::string pid = std::to_string(getpid());
};

TEST_F(DebugLog, AppendsOneLinePerCallAndWritesTheBareMessageToStderr) {
  // The other tests read the file at log directly, so they rest on the path following TMPDIR as
  // checked here.
  EXPECT_EQ(debug_log_path(), log.string());
  testing::internal::CaptureStderr();
  debug_log("show_main: first");
  debug_log("第二 line");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "show_main: first\n第二 line\n");
  EXPECT_EQ(test::read_file(log), "[" + pid + "] show_main: first\n[" + pid + "] 第二 line\n");
}

TEST_F(DebugLog, CreatesThePrivateFileAndTightensAnOpenOne) {
  debug_log("x");
  struct stat st;
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode, leaving the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Loosening the mode between two calls shows that an existing file is tightened too; the last
  // check shows that this appends and does not truncate.
  ASSERT_EQ(chmod(log.c_str(), 0644), 0);
  debug_log("y");
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(test::read_file(log), "[" + pid + "] x\n[" + pid + "] y\n");
}

TEST_F(DebugLog, NeverFollowsALinkPlantedAtTheLogPath) {
  fs::path victim = dir / "victim";
  std::ofstream(victim) << "keep\n";
  fs::create_symlink(victim, log);
  testing::internal::CaptureStderr();
  debug_log("planted");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "planted\n");
  EXPECT_EQ(test::read_file(victim), "keep\n");

  // A create through a dangling link would make its target, so the missing target is the proof
  // here. The remove takes away the link, not the victim.
  fs::remove(log);
  fs::create_symlink(dir / "not-there", log);
  debug_log("dangling");
  EXPECT_FALSE(fs::exists(dir / "not-there"));
}

TEST_F(DebugLog, LeavesAFileWithASecondNameAlone) {
  fs::path other = dir / "elsewhere";
  std::ofstream(other) << "linked\n";
  // A hard link is a regular file, so refusing symbolic links does not catch it; its link count of
  // 2 sets it apart.
  fs::create_hard_link(other, log);
  debug_log("through the link");
  EXPECT_EQ(test::read_file(other), "linked\n");
}

TEST_F(DebugLog, LeavesAFileOfAnotherOwnerAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
  std::ofstream(log) << "theirs\n";
  // Root may write to a file whatever its owner, so the unchanged text cannot come from a mere
  // permission error.
  ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
  debug_log("mine");
  EXPECT_EQ(test::read_file(log), "theirs\n");
}

// A FIFO planted at the log path would hold every caller until someone reads it; with a
// reader attached it would carry the lines away. Neither: the call returns, nothing is sent.
TEST_F(DebugLog, AFifoAtTheLogPathNeitherHoldsTheCallerNorReceivesLines) {
  const test::PlantedFifo fifo(log);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(fifo.call_returns([] { debug_log("nobody reads"); }));

  // O_NONBLOCK lets the read end open at once although no writer has the FIFO open.
  const int reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(fifo.call_returns([] { debug_log("someone reads"); }));
  int pending = -1;
  ASSERT_EQ(::ioctl(reader, FIONREAD, &pending), 0);
  EXPECT_EQ(pending, 0);
  ::close(reader);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "nobody reads\nsomeone reads\n");
}

TEST_F(DebugLog, StillWritesStderrWhenTheFolderIsUnusable) {
  // The parents are missing as well, so no log file can be opened under this path.
  test::ScopedEnv gone("TMPDIR", (dir / "no" / "such" / "folder").c_str());
  testing::internal::CaptureStderr();
  debug_log("still here");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "still here\n");
}

TEST_F(DebugLog, GlibRecordsGoToTheFileOnly) {
  install_glib_log_writer();
  install_glib_log_writer();  // a second call is harmless
  testing::internal::CaptureStderr();
  g_log("Gtk", G_LOG_LEVEL_WARNING, "widget %s lost", "w1");
  g_log("Gtk", G_LOG_LEVEL_DEBUG, "chatter");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The exact comparison covers both records: the warning appears as domain, level and formatted
  // text, and the debug record leaves no trace.
  EXPECT_EQ(test::read_file(log), "[" + pid + "] Gtk-WARNING: widget w1 lost\n");
}

TEST(Clock, NowIsTheWallClockInWholeMilliseconds) {
  auto wall_ms = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  };
  // Both bounds are cut to whole milliseconds just as the value is, so no tolerance is needed
  // unless the clock is set back between the readings.
  std::uint64_t before = wall_ms();
  std::uint64_t now = now_ms();
  std::uint64_t after = wall_ms();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  // The later time comes first. 5 against 9 gives 0 where unsigned subtraction would wrap to a
  // huge number; 9 against 5 gives 4.
  EXPECT_EQ(elapsed_ms(5, 9), 0u);
  EXPECT_EQ(elapsed_ms(9, 5), 4u);
}

}  // namespace
}  // namespace ql
