/*
 * Turns the ocr_image argument into image bytes. Inline data and file paths go through
 * obtain_image_bytes, while an address becomes a request whose outcome downloaded_image_bytes
 * unpacks. In both, a plain fail is the outer error and one wrapped in ImageBytes the inner.
 */
#include "ocr/command/ocr_image_source.hpp"

#include "app/record_reader.hpp"
#include "core/base64.hpp"
#include "core/http_errors.hpp"
#include "core/regular_file.hpp"
#include "core/utf8.hpp"

namespace ql {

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
  // "data:image/png;base64,AAAA" leaves "AAAA"; text without the marker is decoded whole. Base64
  // has no comma, so the marker cannot turn up inside the encoded part.
  const std::size_t marker = data.rfind(kMarker);
  if (marker != std::string_view::npos) data.remove_prefix(marker + kMarker.size());
  auto bytes = base64_decode(trim_white_space(data));
  if (!bytes) return fail("图片 base64 解码失败：" + bytes.error().message);
  return bytes;
}

Result<ImageBytes> obtain_image_bytes(const OcrImagePayload& payload) {
  // Once data is present the path is not tried, even if the data fails to decode.
  if (payload.data) {
    QL_TRY_ASSIGN(std::string bytes, decode_image_data(*payload.data));
    return ImageBytes(std::move(bytes));
  }
  if (payload.path) {
    auto bytes = read_regular_file(*payload.path, kMaxImageFileBytes);
    if (!bytes) return fail("读取图片文件失败：" + bytes.error().message);
    return ImageBytes(std::move(bytes).value());
  }
  // Wrapped explicitly, so the call succeeds and carries an error for the answer. A payload with
  // only a url also ends here, as this function does not download.
  return ImageBytes(fail("未提供图片数据"));
}

HttpRequest image_download_request(const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.redirects = Redirects::any_host;
  return request;
}

Result<ImageBytes> downloaded_image_bytes(const HttpResult& outcome) {
  // A request that brought no response is the outer error; a response outside 200 to 299, such as
  // 404, is the inner one.
  if (!outcome) return fail(friendly_http_error(outcome.error()));
  if (outcome->status < 200 || outcome->status > 299) {
    return ImageBytes(fail("图片下载失败 HTTP " + HttpClient::status_text(outcome->status)));
  }
  return ImageBytes(outcome.value().body);
}

}  // namespace ql
