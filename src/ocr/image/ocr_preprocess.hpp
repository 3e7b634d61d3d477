#pragma once
// Pure operations on 8-bit grey images that prepare the variants the system OCR reads.
#include <cstdint>
#include <vector>

namespace ql::ocr {

// Rows from the top, one byte per pixel, 0 black to 255 white.
struct GreyImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t at(std::uint32_t x, std::uint32_t y) const {
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
};

// The widest image an enlargement produces.
inline constexpr std::uint32_t kMaxUpscaledWidth = 2600;

// Stretches the 1st..99th percentile of the values onto 0..255 when they span more than 8.
GreyImage stretch_contrast(const GreyImage& img);

// Enlarges by factor (Lanczos3), the width held at kMaxUpscaledWidth; a factor of at most
// 1.001 gives a copy.
GreyImage upscale_for_ocr(const GreyImage& img, float factor);

// A 32-pixel white border on every side.
GreyImage pad_white_border(const GreyImage& img);

// Rounds halves away from zero and converts to an unsigned 32-bit size, saturating (NaN
// and negative values give 0).
std::uint32_t round_to_u32(double value);

}  // namespace ql::ocr
