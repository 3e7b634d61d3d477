/*
 * Reads a crop through up to three recognition passes that share one decoded image, and stops at
 * the first that yields something to show. A pass that fails or reads nothing lets the next one
 * run, and its outcome is kept until the end, where it decides between an empty success and an
 * error. The picture's data address is put on the detail whichever pass produced it.
 */
#include "ocr/shot/recognize_shot.hpp"

#include "core/debug_log.hpp"
#include "core/utf8.hpp"
#include "ocr/shot/shot_png.hpp"

namespace ql::shot {
namespace {

// Fixed scores for blocks built here: neither the line boxes nor the fall-back's text bring a
// score along.
constexpr float kLineScore = 1.0f;
constexpr float kWholeImageScore = 0.8f;

OcrDetail with_image(OcrDetail detail, const std::string& address) {
  detail.imageB64 = address;
  detail.shotMode = "image";
  return detail;
}

OcrDetail line_detail(const OcrLines& read) {
  OcrDetail detail;
  detail.imgW = read.width;
  detail.imgH = read.height;
  for (const OcrLineBox& line : read.lines) {
    // The test is on blocks, not on fullText, so an empty first line still gets its break: "" then
    // "b" gives "\nb".
    if (!detail.blocks.empty()) detail.fullText += '\n';
    detail.fullText += line.text;
    detail.blocks.push_back({line.text, line.x, line.y, line.width, line.height, kLineScore});
  }
  return detail;
}

}  // namespace

Result<OcrDetail> recognize_shot(const std::string& png, const OcrEngines& engines) {
  const OcrImage image = engines.decode(png);
  const std::string address = png_data_address(png);
  // A size the decoder did not give becomes 400 x 300, so the whole-image block still has an area.
  const std::uint32_t width = image.size ? image.size->width : 400;
  const std::uint32_t height = image.size ? image.size->height : 300;

  // The user waits on this text: it goes before the recognitions of dropped images.
  auto local = engines.local(image, Lane::first);
  if (local && !local->blocks.empty()) return with_image(std::move(local).value(), address);
  debug_log(local ? std::string("rapidocr detail 无文字块 → 回退 WinOCR")
                  : "rapidocr detail 失败 → 回退 WinOCR: " + local.error().message);

  // Starts as an empty success, so engines without a line pass count as having read nothing, not
  // as failed.
  Result<OcrDetail> lines = OcrDetail{"", {}, width, height, "", "image"};
  if (engines.lines) {
    auto read = engines.lines(image);
    lines = read ? Result<OcrDetail>(line_detail(*read)) : Result<OcrDetail>(read.error());
  }
  if (lines && !lines->blocks.empty()) return with_image(std::move(lines).value(), address);

  // The slowest pass, several readings of prepared variants, and only its text is kept.
  auto fallback = engines.fallback(image);
  const std::string text = fallback ? trim_white_space(*fallback) : std::string();
  if (!text.empty()) {
    OcrDetail detail{
        text, {{text, 0, 0, width, height, kWholeImageScore}}, width, height, address, "image"};
    return detail;
  }
  // Nothing was read, but one pass that ran without error is enough for an empty success;
  // recognise_region turns that into its own no-text error.
  if (local) return with_image(std::move(local).value(), address);
  if (lines) return with_image(std::move(lines).value(), address);
  return lines;
}

}  // namespace ql::shot
