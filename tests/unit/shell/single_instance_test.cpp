// The single-instance claim: one lock, beside the program's data, decides which start runs; a
// start that lost hands over to the winner once its window exists, runs itself when the winner
// ends first, and names a winner that never shows its window to the user.
#include "shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/fake/fake_desktop.hpp"
#include "support/temp_dir.hpp"

namespace ql {
namespace {

using namespace std::chrono_literals;

// Sends the data and runtime folders to a temporary home, so claims meet the lock in there. home_
// has to be declared before the two variables: their initialisers read it, and members are built
// in order of declaration.
class SingleInstance : public ::testing::Test {
 protected:
  SingleInstance() { config_.identifier = "com.quorlin.desktop"; }

  // The title is what the tests put in running_titles to stand for the holder's window; the
  // identifier, added by the constructor, names the lock's folder.
  AppConfig config_ = [] {
    AppConfig config;
    config.main_window.title = "岚栖 Quorlin";
    return config;
  }();
  test::TempDir home_;
  test::ScopedEnv data_{"XDG_DATA_HOME", (home_ / "data").c_str()};
  test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (home_ / "runtime").c_str()};
  platform::fake::FakeWindowSystem windows_;
};

TEST_F(SingleInstance, TheFirstClaimRunsAndHoldsTheLockInTheDataFolderMadeForIt) {
  const InstanceClaim first = claim_single_instance(config_, windows_, 0ms);
  EXPECT_FALSE(first.handed_over);
  ASSERT_TRUE(first.lock);
  EXPECT_EQ(instance_lock_path(config_), home_ / "data" / "com.quorlin.desktop" / "instance.lock");
  EXPECT_TRUE(std::filesystem::exists(instance_lock_path(config_)));
  EXPECT_EQ(first.lock->holder(), ::getpid());
}

TEST_F(SingleInstance, EveryRuntimeFolderMeetsTheSameLock) {
  const InstanceClaim first = claim_single_instance(config_, windows_, 0ms);
  windows_.running_titles = {"岚栖 Quorlin"};
  // XDG_DATA_HOME stays the same throughout, and so does the lock path: each pass has to lose to
  // the first claim, whatever the runtime folder is.
  for (const char* runtime : {static_cast<const char*>(nullptr), "relative", "/nonexistent/run"}) {
    test::ScopedEnv other{"XDG_RUNTIME_DIR", runtime};
    const InstanceClaim later = claim_single_instance(config_, windows_, 0ms);
    EXPECT_TRUE(later.handed_over) << (runtime ? runtime : "unset");
    EXPECT_FALSE(later.lock);
  }
}

TEST_F(SingleInstance, ASecondClaimHandsOverToTheWindowOfTheHolder) {
  const InstanceClaim first = claim_single_instance(config_, windows_, 0ms);
  windows_.running_titles = {"岚栖 Quorlin"};
  const InstanceClaim second = claim_single_instance(config_, windows_, 0ms);
  EXPECT_TRUE(second.handed_over);
  EXPECT_FALSE(second.lock);
  EXPECT_TRUE(windows_.start_messages.empty());
}

TEST_F(SingleInstance, AHolderWithoutAWindowIsNamedToTheUserAndNothingRunsBesideIt) {
  const InstanceClaim first = claim_single_instance(config_, windows_, 0ms);
  const auto started = std::chrono::steady_clock::now();
  // No running title is set, so the claim finds no window and uses up its 300 ms while the first
  // claim keeps the lock.
  const InstanceClaim second = claim_single_instance(config_, windows_, 300ms);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);  // it waited for the window
  EXPECT_FALSE(second.handed_over);
  EXPECT_TRUE(second.holder_unresponsive);
  EXPECT_FALSE(second.lock);
  ASSERT_EQ(windows_.start_messages.size(), 1u);
  const auto& message = windows_.start_messages[0];
  EXPECT_EQ(message.title, "岚栖 Quorlin 未响应");
  EXPECT_EQ(message.headline, "岚栖 Quorlin 已在运行，但没有响应");
  // The holder is this very process. The bracket after the number pins the whole pid: 12 would not
  // match a message about 123.
  EXPECT_NE(message.detail.find("进程 " + std::to_string(::getpid()) + "（"), std::string::npos)
      << message.detail;
  EXPECT_NE(message.detail.find("没有显示窗口"), std::string::npos) << message.detail;
}

// A child process, killed and waited for when the test ends however it ends.
struct ChildProcess {
  // Zero and below mean there is nothing to end: -1 after a failed fork, 0 in the child itself.
  // Passed to kill, 0 would signal the whole process group and -1 every process it may reach.
  pid_t pid = -1;
  ~ChildProcess() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

// The holder is another process, stopped by SIGSTOP: the claim does not wait out its bound.
TEST_F(SingleInstance, AStoppedHolderIsNamedAtOnce) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  ChildProcess holder{::fork()};
  ASSERT_GE(holder.pid, 0);
  // The child keeps its claim in scope while stopped, so the lock stays held. It leaves through
  // _exit and never runs the rest of the test.
  if (holder.pid == 0) {
    const InstanceClaim claim = claim_single_instance(config_, windows_, 0ms);
    const char taken = claim.lock ? 'y' : 'n';
    [[maybe_unused]] auto written = ::write(ready[1], &taken, 1);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  ::close(ready[1]);
  char taken = 0;
  // The parent has closed its own write end, so a child that dies early gives a read of 0 here
  // instead of a hang.
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(taken, 'y');
  int status = 0;
  // The byte is sent before the child stops. WUNTRACED makes waitpid return on the stop, so the
  // claim below cannot meet a holder that is still running.
  ASSERT_EQ(::waitpid(holder.pid, &status, WUNTRACED), holder.pid);
  ASSERT_TRUE(WIFSTOPPED(status));

  const auto started = std::chrono::steady_clock::now();
  const InstanceClaim claim = claim_single_instance(config_, windows_, 20000ms);
  // Half the 20 s bound: a claim that waited it out would fail, while a slow machine still has
  // room.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_TRUE(claim.holder_unresponsive);
  EXPECT_FALSE(claim.lock);
  ASSERT_EQ(windows_.start_messages.size(), 1u);
  const std::string& detail = windows_.start_messages[0].detail;
  const std::string pid = std::to_string(holder.pid);
  EXPECT_NE(detail.find("进程 " + pid + "（"), std::string::npos) << detail;
  EXPECT_NE(detail.find("已被暂停"), std::string::npos) << detail;
  EXPECT_NE(detail.find("kill -CONT " + pid), std::string::npos) << detail;
}

TEST_F(SingleInstance, ASecondClaimRunsWhenTheHolderEndsBeforeShowingAWindow) {
  InstanceClaim first = claim_single_instance(config_, windows_, 0ms);
  std::thread ends([&first] {
    std::this_thread::sleep_for(100ms);
    first.lock.reset();
  });
  const InstanceClaim second = claim_single_instance(config_, windows_, 20000ms);
  ends.join();
  EXPECT_FALSE(second.handed_over);
  EXPECT_TRUE(second.lock);
}

TEST_F(SingleInstance, WithoutADataFolderTheTitleDecidesAsBefore) {
  // A regular file cannot have a folder below it, so the data folder cannot be made and no lock
  // can be taken there.
  test::write_file(home_ / "a-file", "");
  test::ScopedEnv blocked{"XDG_DATA_HOME", (home_ / "a-file" / "data").c_str()};
  // The returned claim dies with this statement, so the handover below can only come from the
  // title.
  EXPECT_FALSE(claim_single_instance(config_, windows_, 0ms).handed_over);
  windows_.running_titles = {"岚栖 Quorlin"};
  EXPECT_TRUE(claim_single_instance(config_, windows_, 0ms).handed_over);
}

}  // namespace
}  // namespace ql
