#pragma once
// Animated WebP files, which Leptonica's WebP reader refuses: the first frame, read through
// libwebp's demuxer, on the animation's canvas. Still WebP files are Leptonica's.
#include <cstdint>
#include <string_view>

#include <opencv2/core.hpp>

#include "core/result.hpp"

namespace ql::ocr {

// A RIFF WebP file whose extended header marks an animation.
bool is_animated_webp(std::string_view bytes);

// The canvas's width and height, from the header: nothing is decoded, and no frame but the
// first is looked at.
Result<cv::Size> animated_webp_size(std::string_view bytes);

// The first frame drawn on the canvas as an animation starts: where the frame does not cover
// the canvas it is black, and the frame's alpha is dropped, as for a still image. The canvas
// must have passed the caller's pixel bound (animated_webp_size) before.
Result<cv::Mat> decode_animated_webp(std::string_view bytes);

}  // namespace ql::ocr
