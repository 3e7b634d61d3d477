#include "ocr/command/ocr_image_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/record_reader.hpp"
#include "core/base64.hpp"
#include "core/http_errors.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"

namespace ql {
namespace {

std::string system_text(int error) {
  return std::strerror(error);
}

}  // namespace

Result<OcrImagePayload> read_ocr_image_payload(const json& value) {
  using Text = arg::Optional<arg::String>;
  using Image = arg::Optional<arg::ImageText>;
  // Each member may be null or missing from an object, but an array names all three.
  static const RecordShape<OcrImagePayload> shape{
      "struct OcrImagePayload",
      {field<Image>("data", &OcrImagePayload::data), field<Text>("url", &OcrImagePayload::url),
       field<Text>("path", &OcrImagePayload::path)},
      3};
  return read_record(value, shape);
}

Result<std::string> decode_image_data(std::string_view data) {
  static constexpr std::string_view kMarker = "base64,";
  const std::size_t marker = data.rfind(kMarker);
  if (marker != std::string_view::npos) data.remove_prefix(marker + kMarker.size());
  auto bytes = base64_decode(trim_white_space(data));
  if (!bytes) return fail("图片 base64 解码失败：" + bytes.error().message);
  return bytes;
}

Result<std::string> read_image_file(const std::string& path, std::size_t max_bytes) {
  // Non-blocking so that a FIFO without a writer cannot hold the job; only regular files
  // are read at all.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return fail(system_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(system_text(errno));
  if (S_ISDIR(info.st_mode)) return fail(system_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    return fail("file larger than " + std::to_string(max_bytes) + " bytes");
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_text(errno));
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
      return fail("file larger than " + std::to_string(max_bytes) + " bytes");
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

Result<ImageBytes> obtain_image_bytes(const OcrImagePayload& payload, const HttpClient* client) {
  if (payload.data) {
    QL_TRY_ASSIGN(std::string bytes, decode_image_data(*payload.data));
    return ImageBytes(std::move(bytes));
  }
  if (payload.path) {
    auto bytes = read_image_file(*payload.path);
    if (!bytes) return fail("读取图片文件失败：" + bytes.error().message);
    return ImageBytes(std::move(bytes).value());
  }
  if (payload.url) {
    if (!client) return fail("http client unavailable");
    HttpRequest request;
    request.url = *payload.url;
    auto response = client->perform(request);
    if (!response) return fail(friendly_http_error(response.error()));
    if (response->status < 200 || response->status > 299) {
      return ImageBytes(fail("图片下载失败 HTTP " + HttpClient::status_text(response->status)));
    }
    return ImageBytes(std::move(response.value().body));
  }
  return ImageBytes(fail("未提供图片数据"));
}

}  // namespace ql
