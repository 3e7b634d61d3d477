#pragma once
// Decoding image files from memory into pixels, with the image's size checked from its
// header before any pixel memory is allocated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

#include "core/result.hpp"

namespace ql::ocr {

// 512 MiB of 8-bit RGBA: the most pixels an image may have.
inline constexpr std::uint64_t kMaxImagePixels = 512ull * 1024 * 1024 / 4;

// The most scans a JPEG may have. Progressive files made by encoders have about ten; more
// than this is no photograph but a way to make decoding take minutes.
inline constexpr std::size_t kMaxJpegScans = 100;

// The width and height an image file declares. Fails for data that is no image of a known
// format, for images above kMaxImagePixels and for JPEGs of more than kMaxJpegScans scans.
Result<cv::Size> image_file_size(std::string_view bytes);

// 8-bit RGB pixels (CV_8UC3, channels R, G, B) of the image; of an animated image the first
// frame. The error text is the decoder's own, without any prefix.
Result<cv::Mat> decode_image_rgb(std::string_view bytes);

// An image file with its pixels, decoded once for every engine that reads it.
struct DecodedImage {
  std::string_view bytes;
  Result<cv::Mat> rgb;  // decode_image_rgb(bytes)
};

DecodedImage decode_image(std::string_view bytes);

// 8-bit grey of RGB pixels with the weights 0.2126 R + 0.7152 G + 0.0722 B (truncated).
cv::Mat luminance(const cv::Mat& rgb);

}  // namespace ql::ocr
