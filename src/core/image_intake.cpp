/*
 * Turns dropped files or raw image bytes into data URLs. Both routes end in image_data_url, where
 * the leading bytes pick the MIME type. A dropped list goes path by path through read_image_file,
 * which checks the opened descriptor before it allocates; local_path_of_uri stands apart and only
 * rewrites text. Calls share no state, and failures come back as results holding the user's text.
 */
#include "core/image_intake.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base64.hpp"
#include "core/concat.hpp"
#include "core/unique_fd.hpp"

namespace ql {
namespace {

constexpr std::string_view kReadFailed = "读取图片文件失败：";

// The size test comes first because substr throws when `at` lies past the end of bytes.
bool starts(std::string_view bytes, std::string_view magic, std::size_t at = 0) {
  return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string image_type_of(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (starts(bytes, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts(bytes, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (starts(bytes, "GIF87a"sv) || starts(bytes, "GIF89a"sv)) return "image/gif";
  if (starts(bytes, "RIFF"sv) && starts(bytes, "WEBP"sv, 8)) return "image/webp";
  if (starts(bytes, "BM"sv) && bytes.size() >= 26) return "image/bmp";
  // The sv literals keep the NUL bytes; a plain C string would cut "MM\0*" down to "MM" and match
  // ordinary text.
  if (starts(bytes, "II*\0"sv) || starts(bytes, "MM\0*"sv)) return "image/tiff";
  return "";
}

Result<std::string> image_data_url(std::string_view bytes) {
  const std::string type = image_type_of(bytes);
  if (type.empty()) return fail("不是图片文件");
  return concat("data:", type, ";base64,", base64_encode(bytes));
}

Result<std::string> read_image_file(const std::string& path) {
  // Non-blocking, so a FIFO or device planted under an image's name cannot hold the loop.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.ok()) return fail(concat(kReadFailed, std::strerror(errno)));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(concat(kReadFailed, std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return fail(concat(kReadFailed, "不是普通文件"));
  if (static_cast<std::size_t>(info.st_size) > kIntakeImageCap)
    return fail(concat(kReadFailed, "文件超过 ", std::to_string(kIntakeImageCap >> 20), " MiB"));
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(concat(kReadFailed, std::strerror(errno)));
    // The file shrank after fstat: what was read is kept, and the resize below drops the unread
    // zero bytes.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return image_data_url(bytes);
}

std::optional<DroppedFile> first_dropped_image(const std::vector<std::string>& paths) {
  std::optional<DroppedFile> first;
  for (const std::string& path : paths) {
    DroppedFile file{path, read_image_file(path)};
    // The first image ends the search: for notes.txt, a.png, b.png the result is a.png, and b.png
    // is not opened.
    if (file.data_url) return file;
    if (!first) first = std::move(file);
  }
  return first;
}

std::string local_path_of_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (!uri.starts_with(kScheme)) return "";
  std::string_view rest = uri.substr(kScheme.size());
  // Drops nine of the ten characters, so the slash stays as the start of the path.
  if (rest.starts_with("localhost/")) rest.remove_prefix(9);
  if (!rest.starts_with('/')) return "";  // another host's file
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // Both digits must lie within rest: "%41" gives 'A' (4 * 16 + 1 = 65), while "%4" or "%zz" is
    // kept as written.
    if (rest[i] == '%' && i + 2 < rest.size()) {
      const int hi = hex_value(rest[i + 1]), lo = hex_value(rest[i + 2]);
      if (hi >= 0 && lo >= 0) {
        const char decoded = static_cast<char>(hi * 16 + lo);
        // A NUL would end the path early in c_str(), and open would get a different file.
        if (decoded == '\0') return "";
        path.push_back(decoded);
        i += 2;
        continue;
      }
    }
    // Only a bare ? or # ends the path; one written as %3F or %23 was decoded above and belongs to
    // the name.
    if (rest[i] == '?' || rest[i] == '#') break;
    path.push_back(rest[i]);
  }
  return path;
}

}  // namespace ql
