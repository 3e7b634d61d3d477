#include "app/page_key_file.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/unique_fd.hpp"
#include "core/user_folders.hpp"

namespace ql {
namespace {

constexpr std::size_t kKeyBytes = 32;

std::string errno_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Others could swap a key file kept in a folder they can write to: the folder is made ours
// alone, whether it was just made or found with looser permissions.
Result<void> make_own_folder_private(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.ok()) return fail(errno_text("open " + folder.string()));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(errno_text("stat " + folder.string()));
  if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0)
    return fail(errno_text("secret key: cannot make the folder private"));
  return {};
}

}  // namespace

std::filesystem::path page_key_file_path() {
  return user_config_folder() / "com.quorlin.desktop" / "secret.key";
}

std::string new_page_key() {
  unsigned char raw[kKeyBytes];
  if (RAND_bytes(raw, sizeof raw) != 1) return "";
  unsigned char text[64];
  const int length = EVP_EncodeBlock(text, raw, sizeof raw);
  OPENSSL_cleanse(raw, sizeof raw);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

bool is_page_key(const std::string& text) {
  if (text.size() != 44 || text.back() != '=') return false;
  unsigned char raw[48];
  const int length = EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  OPENSSL_cleanse(raw, sizeof raw);
  return length == 33;  // 32 bytes plus the one byte of padding EVP_DecodeBlock counts
}

Result<std::string> read_page_key_file(const std::filesystem::path& path) {
  // A FIFO in the key's place would block the open until someone writes to it; O_NONBLOCK
  // changes nothing for the regular file that is read below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) return fail(errno_text("open " + path.string()));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(errno_text("stat"));
  if (!S_ISREG(info.st_mode)) return fail("secret key: not a regular file");
  if (info.st_uid != ::geteuid()) return fail("secret key: owned by another user");
  // A second name makes the key as private as the other name's folder, and a change of mode
  // here would change that other file too: neither read nor touched.
  if (info.st_nlink > 1) return fail("secret key: the file has another name (a hard link)");
  if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0)
    return fail(errno_text("secret key: cannot make it private"));
  char buffer[128];
  const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
  if (n < 0) return fail(errno_text("read"));
  std::string key(buffer, static_cast<std::size_t>(n));
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  if (!is_page_key(key)) return fail("secret key: damaged file");
  return key;
}

bool remove_empty_page_key_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1 ||
      info.st_size != 0)
    return false;
  return ::unlink(path.c_str()) == 0;
}

Result<void> create_page_key_file(const std::filesystem::path& path, const std::string& key) {
  std::error_code ec;
  const auto folder = path.parent_path();
  if (!std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("create " + folder.string() + ": " + ec.message());
  }
  if (auto private_folder = make_own_folder_private(folder); !private_folder) return private_folder;
  // Written whole into a file of its own and then given its name, never replacing one: a
  // start that reads the name always finds a whole key, and of two first starts at once the
  // second is refused and reads the key of the first.
  std::string staged = (folder / ".secret.key.XXXXXX").string();
  UniqueFd fd(::mkostemp(staged.data(), O_CLOEXEC));
  if (!fd.ok()) return fail(errno_text("create " + staged));
  const std::string text = key + "\n";
  if (::fchmod(fd.get(), 0600) != 0 ||
      ::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      ::fsync(fd.get()) != 0) {
    const std::string error = errno_text("write " + staged);
    ::unlink(staged.c_str());
    return fail(error);
  }
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    const std::string error = errno_text("create " + path.string());
    ::unlink(staged.c_str());
    return fail(error);
  }
  return {};
}

}  // namespace ql
