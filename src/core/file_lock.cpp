#include "core/file_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ql {

Result<std::unique_ptr<FileLock>> FileLock::open(const std::filesystem::path& path) {
  // Close-on-exec: a program this one starts must not hold the lock after this one ended.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail("open " + path.string() + ": " + std::strerror(errno));
  return std::unique_ptr<FileLock>(new FileLock(fd));
}

bool FileLock::try_take() {
  // An open-file-description lock: unlike a process's record lock it is not dropped when the
  // process closes some other descriptor of the same file.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd_.get(), F_OFD_SETLK, &lock) != 0) return false;
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_.get(), 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_.get(), pid.data(), pid.size(), 0);
  }
  return true;
}

pid_t FileLock::holder() const {
  char text[24] = {0};
  const ssize_t n = ::pread(fd_.get(), text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  return static_cast<pid_t>(std::strtol(text, nullptr, 10));
}

}  // namespace ql
