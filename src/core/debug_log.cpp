#include "core/debug_log.hpp"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "core/concat.hpp"

namespace ql {
namespace {

// One write() per line, so lines of concurrent threads and processes never interleave. A
// reader that went away (stderr on a closed pipe) must not end the process with SIGPIPE.
void write_line_quietly(int fd, const std::string& line) {
  sigset_t pipe_only, previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  ssize_t written;
  do {
    written = ::write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0 && errno == EPIPE && !was_pending) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// The temp folder is shared with other users: never follow a planted link, never append to
// a file someone else owns, and keep the file private. A FIFO planted there would block the
// open until someone reads it: opening never waits, and only a regular file is written.
void append_to_log_file(const std::string& msg) {
  const std::string path = debug_log_path();
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0600);
  if (fd < 0) return;
  struct stat st;
  // A second name for the file (a hard link planted by someone else) is refused too.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      st.st_nlink == 1) {
    if ((st.st_mode & 077) != 0) (void)::fchmod(fd, 0600);
    write_line_quietly(fd, concat("[", std::to_string(::getpid()), "] ", msg, "\n"));
  }
  ::close(fd);
}

const char* level_name(GLogLevelFlags level) {
  if (level & G_LOG_LEVEL_ERROR) return "ERROR";
  if (level & G_LOG_LEVEL_CRITICAL) return "CRITICAL";
  if (level & G_LOG_LEVEL_WARNING) return "WARNING";
  if (level & G_LOG_LEVEL_MESSAGE) return "Message";
  if (level & G_LOG_LEVEL_INFO) return "INFO";
  return "DEBUG";
}

GLogWriterOutput write_glib_record(GLogLevelFlags level, const GLogField* fields, gsize count,
                                   gpointer) {
  const char* domain = nullptr;
  std::string message;
  for (gsize i = 0; i < count; ++i) {
    std::string_view key = fields[i].key;
    if (key == "GLIB_DOMAIN") {
      domain = static_cast<const char*>(fields[i].value);
    } else if (key == "MESSAGE" && fields[i].value) {
      message = fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
                                     : std::string(static_cast<const char*>(fields[i].value),
                                                   static_cast<std::size_t>(fields[i].length));
    }
  }
  // Debug and info records stay off unless G_MESSAGES_DEBUG asks for them, as with GLib's own
  // writer.
  if (g_log_writer_default_would_drop(level, domain)) return G_LOG_WRITER_HANDLED;
  std::string line = domain ? std::string(domain) + "-" : std::string();
  line += level_name(level);
  line += ": " + message;
  append_to_log_file(line);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

std::string debug_log_path() {
  // TMPDIR is read on every call (GLib caches its answer), so the folder follows the
  // environment the way g_get_tmp_dir() reads it.
  const char* tmpdir = std::getenv("TMPDIR");
  std::string dir = tmpdir && *tmpdir ? tmpdir : g_get_tmp_dir();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + "quorlin-debug.log";
}

void debug_log(const std::string& msg) {
  write_line_quietly(STDERR_FILENO, msg + "\n");
  append_to_log_file(msg);
}

void install_glib_log_writer() {
  static std::once_flag once;
  std::call_once(once, [] { g_log_set_writer_func(write_glib_record, nullptr, nullptr); });
}

}  // namespace ql
