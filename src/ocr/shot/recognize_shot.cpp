#include "ocr/shot/recognize_shot.hpp"

#include "core/debug_log.hpp"
#include "core/utf8.hpp"
#include "ocr/shot/shot_png.hpp"

namespace ql::shot {
namespace {

constexpr float kWholeImageScore = 0.8f;

OcrDetail with_image(OcrDetail detail, const std::string& address) {
  detail.imageB64 = address;
  detail.shotMode = "image";
  return detail;
}

}  // namespace

Result<OcrDetail> recognize_shot(const std::string& png, const OcrEngines& engines) {
  const OcrImage image = engines.decode(png);
  const std::string address = png_data_address(png);
  auto local = engines.local(image);
  if (local && !local->blocks.empty()) return with_image(std::move(local).value(), address);
  debug_log(local ? std::string("rapidocr detail 无文字块 → 回退 WinOCR")
                  : "rapidocr detail 失败 → 回退 WinOCR: " + local.error().message);
  auto fallback = engines.fallback(image);
  const std::string text = fallback ? trim_white_space(*fallback) : std::string();
  OcrDetail detail;
  detail.imgW = image.size ? image.size->width : 400;
  detail.imgH = image.size ? image.size->height : 300;
  detail.imageB64 = address;
  if (!text.empty()) {
    detail.fullText = text;
    detail.blocks.push_back({text, 0, 0, detail.imgW, detail.imgH, kWholeImageScore});
    return detail;
  }
  if (local) return with_image(std::move(local).value(), address);
  // The fall-back worked and read nothing: an empty result, which the caller reports as such.
  if (fallback) return detail;
  return fail(fallback.error().message);
}

}  // namespace ql::shot
