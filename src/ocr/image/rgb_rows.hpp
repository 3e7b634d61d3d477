#pragma once
// The one loop by which every decoder's rows become the program's RGB pixels.
#include <opencv2/core.hpp>

namespace ql::ocr {

// RGB pixels (CV_8UC3) of width x height: row y reads from row_of(y), once, and its pixel x
// is pixel(that row, x).
template <typename RowOf, typename PixelOf>
cv::Mat rgb_from_rows(int width, int height, RowOf row_of, PixelOf pixel) {
  cv::Mat out(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    const auto source = row_of(y);
    auto* row = out.ptr<cv::Vec3b>(y);
    for (int x = 0; x < width; ++x) row[x] = pixel(source, x);
  }
  return out;
}

}  // namespace ql::ocr
