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

// The bytes the payload names (data first, then path, then url). The outer error rejects
// the call; the inner one is answered as {error}. client may be null when no request can be
// made (the url is then refused).
Result<ImageBytes> obtain_image_bytes(const OcrImagePayload& payload, const HttpClient* client);

// The base64 part of a data URL or bare base64 text, decoded.
Result<std::string> decode_image_data(std::string_view data);

// The whole regular file at path, at most max_bytes; the error is the system's text.
Result<std::string> read_image_file(const std::string& path,
                                    std::size_t max_bytes = kMaxImageFileBytes);

}  // namespace ql
