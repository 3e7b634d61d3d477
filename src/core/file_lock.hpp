#pragma once
// An exclusive lock on a file, held for as long as its holder lives: the kernel drops it when
// the process ends, however it ends, so a crashed holder never leaves it taken.
#include <sys/types.h>

#include <filesystem>
#include <memory>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace ql {

class FileLock {
 public:
  // Opens the file, creating it with mode 0600; a link at path is refused, not followed.
  static Result<std::unique_ptr<FileLock>> open(const std::filesystem::path& path);

  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock without waiting; true when this lock holds it now. Deciding and taking are
  // one step of the kernel's, so of two takers at once exactly one gets it. The lock belongs
  // to this open file, not to the process: a second FileLock on the same path in the same
  // process is refused too. The holder writes its process id into the file.
  bool try_take();
  // The process id the holder wrote, 0 when none can be read.
  pid_t holder() const;

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  UniqueFd fd_;
};

}  // namespace ql
