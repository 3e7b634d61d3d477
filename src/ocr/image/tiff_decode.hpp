#pragma once
// TIFFs stored in tiles, which Leptonica refuses, read through libtiff's RGBA interface.
#include <string_view>

#include <opencv2/core.hpp>

#include "core/result.hpp"

namespace ql::ocr {

// True when the bytes open as a TIFF whose first image is stored in tiles.
bool is_tiled_tiff(std::string_view bytes);

// RGB pixels (CV_8UC3) of the first image, turned as its orientation tag says. Alpha is
// dropped. The caller checks the declared size against its own limits first.
Result<cv::Mat> decode_tiled_tiff(std::string_view bytes);

}  // namespace ql::ocr
