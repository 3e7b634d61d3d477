#pragma once
// Farbfeld images: "farbfeld", the width and height as big-endian 32-bit numbers, then
// 16-bit big-endian RGBA pixels row by row. Neither Leptonica nor Debian's ImageMagick 6 reads
// them, and the whole format is the header and one loop.
#include <string_view>

#include <opencv2/core.hpp>

#include "core/result.hpp"

namespace ql::ocr {

bool is_farbfeld(std::string_view bytes);

// The declared size, once the file is known to hold every pixel of it.
Result<cv::Size> farbfeld_size(std::string_view bytes);

// 8-bit RGB pixels (CV_8UC3); alpha is dropped. The caller checks farbfeld_size first.
Result<cv::Mat> decode_farbfeld(std::string_view bytes);

}  // namespace ql::ocr
