#pragma once
// The screenshot's pictures as PNG: 8-bit RGBA, opaque.
#include <string>

#include "core/result.hpp"
#include "ocr/shot/shot_geometry.hpp"
#include "platform/screen.hpp"

namespace ql::shot {

// The part `crop` of the image (which it must lie inside) as PNG bytes.
Result<std::string> encode_png(const platform::ScreenImage& image, const CropRect& crop);

// "data:image/png;base64," and the bytes.
std::string png_data_address(const std::string& png);

}  // namespace ql::shot
