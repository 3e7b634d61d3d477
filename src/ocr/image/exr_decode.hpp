#pragma once
// OpenEXR images, read with the OpenEXR library: the header through its core reader, the
// pixels through its RGBA interface (which also turns luminance-chroma files into RGB).
#include <cstdint>
#include <string_view>

#include <opencv2/core.hpp>

#include "core/result.hpp"

namespace ql::ocr {

bool is_exr(std::string_view bytes);

// The size of the first part's data window. Fails for deep images and, before any line
// offset table or tile is allocated, for windows or tiles of more than max_pixels.
Result<cv::Size> exr_size(std::string_view bytes, std::uint64_t max_pixels);

// 8-bit RGB pixels (CV_8UC3) of the first part: linear values clipped to 0..1, alpha
// dropped. Read in bands of rows, so the half-float copy never holds the whole image. The
// caller checks exr_size against its own limits first.
Result<cv::Mat> decode_exr(std::string_view bytes);

}  // namespace ql::ocr
