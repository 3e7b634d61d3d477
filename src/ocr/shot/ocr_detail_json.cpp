#include "ocr/shot/ocr_detail_json.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace ql::shot {
namespace {

// A float widened to double prints as 0.800000011920929; its own shortest digits, read as a
// double, print as 0.8 and still read back as the same float.
ordered_json score_json(float score) {
  if (!std::isfinite(score)) return nullptr;
  char digits[32];
  const auto written = std::to_chars(digits, digits + sizeof digits, score);
  // Read back with from_chars: std::stod follows the process locale, and under a locale
  // with a decimal comma (which gtk_init takes from the user) it reads "0.8" as 0.
  double widened = 0;
  std::from_chars(digits, written.ptr, widened);
  return widened;
}

}  // namespace

ordered_json ocr_detail_to_json(const OcrDetail& detail) {
  ordered_json blocks = ordered_json::array();
  for (const OcrBlock& block : detail.blocks) {
    ordered_json one;
    one["text"] = block.text;
    one["x"] = block.x;
    one["y"] = block.y;
    one["width"] = block.width;
    one["height"] = block.height;
    one["score"] = score_json(block.score);
    blocks.push_back(std::move(one));
  }
  ordered_json out;
  out["fullText"] = detail.fullText;
  out["blocks"] = std::move(blocks);
  out["imgW"] = detail.imgW;
  out["imgH"] = detail.imgH;
  out["imageB64"] = detail.imageB64;
  out["shotMode"] = detail.shotMode;
  return out;
}

}  // namespace ql::shot
