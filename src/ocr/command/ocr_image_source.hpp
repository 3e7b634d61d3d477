#pragma once
// Reading the argument of ocr_image and obtaining the image bytes it names.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

struct OcrImagePayload {
  std::optional<std::string> data;
  std::optional<std::string> url;
  std::optional<std::string> path;
};

// The reader of the `payload` argument; the error is the reason text alone.
Result<OcrImagePayload> read_ocr_image_payload(const json& value);

// Files larger than this are refused instead of read.
inline constexpr std::size_t kMaxImageFileBytes = 64u << 20;

// The image's bytes, or the text of an answer {error} given without recognition.
using ImageBytes = Result<std::string>;

// The bytes of the payload's data or path (data first). The outer error rejects the call; the
// inner one is answered as {error}, "未提供图片数据" for a payload that names neither.
Result<ImageBytes> obtain_image_bytes(const OcrImagePayload& payload);

// The download of an image by its address: the shared client's defaults, and redirects to
// other hosts followed, as pages drag in images that such addresses serve.
HttpRequest image_download_request(const std::string& url);

// The bytes of a download's outcome; errors as for obtain_image_bytes.
Result<ImageBytes> downloaded_image_bytes(const HttpResult& outcome);

// The base64 part of a data URL or bare base64 text, decoded.
Result<std::string> decode_image_data(std::string_view data);

}  // namespace ql
