/*
 * Starts child programs with fork and exec, reads what they announce on a pipe, and collects them
 * when they end. A pid from spawn() stays a zombie after its end until has_exited(), or
 * wait_exit() through it, reaps it. Deadlines are points on the steady clock, so setting the
 * system time does not move them.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

namespace ql::bench {

std::optional<pid_t> spawn(const SpawnOptions& options, std::string* error) {
  // Everything the child needs is prepared before fork, so it only has to execute.
  std::vector<char*> argv, envp;
  for (const auto& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  for (const auto& entry : options.env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::string output = options.output_path.empty() ? "/dev/null" : options.output_path;
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (pid == 0) {
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended before the prctl above took effect, its death raises no signal here. The
    // changed parent pid is then the only trace, and the child leaves.
    if (getppid() != parent) _exit(127);
    const int null_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (null_fd < 0 || out_fd < 0) _exit(127);
    dup2(null_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(out_fd, STDERR_FILENO);
    // Clears the close-on-exec flag, so this one descriptor survives execve.
    if (options.keep_fd >= 0) fcntl(options.keep_fd, F_SETFD, 0);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve failed. spawn() has already succeeded for the caller, who sees the
    // failure as exit status 127.
    _exit(127);
  }
  return pid;
}

bool has_exited(pid_t pid, int* status) {
  int local = 0;
  const pid_t done = waitpid(pid, &local, WNOHANG);
  if (done == pid) {
    if (status) *status = local;
    return true;
  }
  // Already reaped elsewhere, or not ours: either way it is gone.
  return done < 0 && errno == ECHILD;
}

std::optional<int> wait_exit(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    if (has_exited(pid, &status)) return status;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::optional<std::string> read_line(int fd, Clock::time_point deadline) {
  std::string line;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The cast rounds down, so with 0.9 ms left this is already the deadline.
    if (left <= 0) return std::nullopt;
    pollfd watch{fd, POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char c = 0;
    // One byte at a time, so nothing behind the line end is taken from the descriptor.
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line.push_back(c);
  }
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace ql::bench
