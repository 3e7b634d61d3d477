/*
 * Compares a process with the running one through /proc: it must be a different, live process with
 * the same user id, and both exe links must lead to the same file. Device and inode numbers are
 * tried first; when they do not match, the link texts decide, which covers an executable replaced
 * on disk.
 */
#include "platform/x11/own_process.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ql::platform {
namespace {

std::string proc_path(pid_t pid, const char* leaf) {
  return "/proc/" + std::to_string(pid) + "/" + leaf;
}

std::optional<std::string> link_target(const std::string& path) {
  std::array<char, 4096> buffer{};
  const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
  // readlink neither adds a null nor reports a cut, so a result that fills the whole buffer may be
  // truncated and gives no path.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  std::string target(buffer.data(), static_cast<std::size_t>(length));
  // The kernel marks an executable that was replaced or removed after the process started.
  constexpr std::string_view kDeleted = " (deleted)";
  if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
  return target;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

bool is_own_program_process(pid_t pid) {
  if (pid <= 0 || pid == ::getpid()) return false;
  struct stat process {};
  if (::stat(proc_path(pid, "").c_str(), &process) != 0) return false;
  if (process.st_uid != ::getuid()) return false;
  // Another user's process never gets here: its exe link is not readable by us.
  const std::string theirs = proc_path(pid, "exe");
  const std::string ours = "/proc/self/exe";
  if (same_file(theirs, ours)) return true;
  // After a replacement the older process may read "/opt/app (deleted)" and the newer "/opt/app";
  // link_target makes both "/opt/app".
  auto their_path = link_target(theirs);
  auto our_path = link_target(ours);
  return their_path && our_path && *their_path == *our_path;
}

}  // namespace ql::platform
