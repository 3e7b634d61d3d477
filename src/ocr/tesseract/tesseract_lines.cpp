/*
 * Reads a decoded picture once with the system OCR and gives each line of text one box in whole
 * pixels. tesseract_ocr_lines runs the engine, and line_boxes joins the word boxes of a line and
 * fits the result to the image size.
 */
#include "ocr/tesseract/tesseract_lines.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/utf8.hpp"

namespace ql {
namespace {

bool is_one_colour(const cv::Mat& rgb) {
  if (rgb.empty()) return true;
  const cv::Vec3b first = rgb.at<cv::Vec3b>(0, 0);
  for (int y = 0; y < rgb.rows; ++y) {
    const auto* row = rgb.ptr<cv::Vec3b>(y);
    if (!std::all_of(row, row + rgb.cols, [&](const cv::Vec3b& p) { return p == first; }))
      return false;
  }
  return true;
}

// A running bound that a NaN leaves as it was.
float lower(float running, float v) {
  return std::isnan(v) ? running : std::min(running, v);
}
float higher(float running, float v) {
  return std::isnan(v) ? running : std::max(running, v);
}

}  // namespace

// The negated test sends NaN to 0 along with negative values. The upper bound is 2^32, from which
// on the cast would be undefined.
std::uint32_t truncate_to_u32(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

OcrLines line_boxes(const std::vector<TesseractLine>& lines, std::uint32_t width,
                    std::uint32_t height) {
  OcrLines out{width, height, {}};
  for (const TesseractLine& line : lines) {
    std::string text = trim_white_space(line.text);
    if (text.empty()) continue;
    // These starting values fail the test below if no word has a usable box, and the line then
    // keeps the whole image as its box. Words at (10, 5) sized 20x10 and (40, 4) sized 15x12 give
    // x 10, y 4, width 45, height 12.
    float min_x = std::numeric_limits<float>::max(), min_y = min_x;
    float max_r = 0.0f, max_b = 0.0f;
    for (const TesseractWord& word : line.words) {
      min_x = lower(min_x, word.x);
      min_y = lower(min_y, word.y);
      max_r = higher(max_r, word.x + word.width);
      max_b = higher(max_b, word.y + word.height);
    }
    OcrLineBox box{std::move(text), 0, 0, width, height};
    if (max_r > min_x && max_b > min_y) {
      box.x = std::min(truncate_to_u32(min_x), width);
      box.y = std::min(truncate_to_u32(min_y), height);
      box.width = std::min(truncate_to_u32(max_r - min_x), width);
      box.height = std::min(truncate_to_u32(max_b - min_y), height);
    }
    // A width such as 0.6 truncates to 0; a box is at least one pixel each way.
    box.width = std::max<std::uint32_t>(box.width, 1);
    box.height = std::max<std::uint32_t>(box.height, 1);
    out.lines.push_back(std::move(box));
  }
  return out;
}

Result<OcrLines> tesseract_ocr_lines(const ocr::DecodedImage& image, const TesseractSetup& setup) {
  if (!image.rgb) return fail("图片解码失败：" + image.rgb.error().message);
  const cv::Mat& rgb = image.rgb.value();
  const auto width = static_cast<std::uint32_t>(rgb.cols);
  const auto height = static_cast<std::uint32_t>(rgb.rows);
  // Answered before the engine is created, so a blank picture succeeds even where no language is
  // installed.
  if (is_one_colour(rgb)) return OcrLines{width, height, {}};
  QL_TRY_ASSIGN(auto engine, TesseractEngine::create(setup));
  QL_TRY_ASSIGN(const TesseractResult read, engine->recognize(rgb));
  return line_boxes(read.lines, width, height);
}

}  // namespace ql
