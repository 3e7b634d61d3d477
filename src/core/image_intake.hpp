#pragma once
// Images handed to a page from outside its web view: a file dropped on a window, or image
// bytes from the clipboard. They are checked before a page sees them: regular files only,
// at most kIntakeImageCap bytes, and an image by its first bytes, whatever the name says.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ql {

inline constexpr std::size_t kIntakeImageCap = 20u * 1024u * 1024u;

// "image/png", "image/jpeg", ... for the formats the OCR reads; empty for anything else.
std::string image_type_of(std::string_view bytes);

// The bytes as a data URL of their image type; fails for bytes that are no image.
Result<std::string> image_data_url(std::string_view bytes);

// The file at path (a local path, not a URI) read whole as a data URL. Fails with the user's
// text: "读取图片文件失败：" + the reason for a file that cannot be read, is not a regular file or
// is too large, "不是图片文件" for one that is no image.
Result<std::string> read_image_file(const std::string& path);

// One file of a drop: its path and its data URL, or why it is not read.
struct DroppedFile {
  std::string path;
  Result<std::string> data_url;
};

// Of the files dropped together, the first that is an image, read whole; when none is, the
// first file with its reason. Unset for no files at all.
std::optional<DroppedFile> first_dropped_image(const std::vector<std::string>& paths);

// The local path of a file:// URI (percent-decoded); empty for other URIs or remote hosts.
std::string local_path_of_uri(std::string_view uri);

}  // namespace ql
