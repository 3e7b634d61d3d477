#pragma once
// Targa, Windows icons, DirectDraw surfaces, Radiance pictures and run-length-encoded
// bitmaps, read with ImageMagick's coders. The coder is always named by the caller from the
// file's own signature, so the library never picks one of its many others from the bytes.
#include <cstdint>
#include <string_view>

#include <opencv2/core.hpp>

#include "core/result.hpp"

namespace ql::ocr {

enum class MagickCoder { tga, ico, dds, hdr, bmp };

// What a coder's header pass (no pixel is decoded) finds: the size of the image that
// decode_with_magick gives, and the pixels of all images a decode would unpack.
struct MagickHeader {
  cv::Size size;
  std::uint64_t all_pixels = 0;
  std::size_t images = 0;
};

Result<MagickHeader> magick_image_header(std::string_view bytes, MagickCoder coder);

// RGB pixels (CV_8UC3) of the largest image of the file (the first of equal ones): of an
// icon its largest entry, of a surface its first face without its smaller mip levels.
// Alpha is dropped; high-dynamic-range values are clipped to 0..1. The caller checks
// magick_image_header against its own limits first.
Result<cv::Mat> decode_with_magick(std::string_view bytes, MagickCoder coder);

}  // namespace ql::ocr
