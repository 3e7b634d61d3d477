// Which process ids pass for this user's running copy of the program: a forked copy of this
// very executable does; this process, a child running another program, a process of another
// user and a dead id do not.
#include "platform/x11/own_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace ql::platform {
namespace {

// A child that stays alive until the test ends it; with a program, it runs that instead.
class Child {
 public:
  explicit Child(const char* program = nullptr) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      if (program) {
        ::execlp(program, program, "600", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      (void)::write(ready[1], "x", 1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    // A forked copy says it is up; for an exec'd one the test waits until /proc shows it.
    if (!program) (void)::read(ready[0], &c, 1);
    ::close(ready[0]);
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Until the exec'd child shows its new executable (the fork shares ours for a moment).
bool wait_until_exec(pid_t pid, std::string_view program) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  for (int i = 0; i < 1000; ++i) {
    char target[4096] = {0};
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string_view(target, static_cast<std::size_t>(length)).ends_with(program))
      return true;
    ::usleep(10000);
  }
  return false;
}

TEST(OwnProcess, ForkedCopyOfThisExecutableIsOurs) {
  Child copy;
  ASSERT_GT(copy.pid(), 0);
  EXPECT_TRUE(is_own_program_process(copy.pid()));
}

TEST(OwnProcess, OtherProgramsAndIdsAreNot) {
  Child sleeper("sleep");
  ASSERT_GT(sleeper.pid(), 0);
  ASSERT_TRUE(wait_until_exec(sleeper.pid(), "/sleep")) << "the child never ran sleep";
  EXPECT_FALSE(is_own_program_process(sleeper.pid()));
  EXPECT_FALSE(is_own_program_process(::getpid())) << "this process is no running instance";
  EXPECT_FALSE(is_own_program_process(1)) << "another program, and root's";
  EXPECT_FALSE(is_own_program_process(0));
  EXPECT_FALSE(is_own_program_process(-1));
  EXPECT_FALSE(is_own_program_process(4194304 + 1)) << "beyond any pid the kernel hands out";
}

}  // namespace
}  // namespace ql::platform
