/*
 * Builds the new content in a hidden temporary file and puts it in place with a rename as the last
 * step. Mode, content and fsync come first, so the target's name never leads to a half-written
 * file. Once the temporary file exists, each failing step leaves through give_up, which removes
 * it.
 */
#include "core/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/concat.hpp"
#include "core/unique_fd.hpp"

namespace ql {
namespace {

std::string errno_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // write may take fewer bytes than asked; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                   mode_t mode) {
  // The target's own folder, because rename cannot cross file systems.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  std::string temp = (folder / concat(".", path.filename().string(), ".XXXXXX")).string();
  // mkostemp creates with O_EXCL: a name someone prepared is never opened, only skipped.
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.ok()) return fail(errno_text(concat("create a file in ", folder.string())));
  const auto give_up = [&](const std::string& what) {
    // Taken before unlink, which may change errno.
    const std::string text = errno_text(what + " " + temp);
    ::unlink(temp.c_str());
    return fail(text);
  };
  if (::fchmod(fd.get(), mode) != 0) return give_up("chmod");
  if (!write_all(fd.get(), bytes)) return give_up("write");
  if (::fsync(fd.get()) != 0) return give_up("sync");
  if (::rename(temp.c_str(), path.c_str()) != 0) return give_up("rename");
  return {};
}

}  // namespace ql
