#include "ocr/shot/shot_png.hpp"

#include <png.h>

#include <cstdint>
#include <vector>

#include "core/base64.hpp"

namespace ql::shot {

// libpng, not the OCR libraries: the program's windows load it anyway, and the overlay must
// not wait for the OCR module.
Result<std::string> encode_png(const platform::ScreenImage& image, const CropRect& crop) {
  if (crop.x < 0 || crop.y < 0 || crop.x + crop.width > static_cast<std::uint32_t>(image.width) ||
      crop.y + crop.height > static_cast<std::uint32_t>(image.height) ||
      image.rgb.size() < static_cast<std::size_t>(image.width) * image.height * 3)
    return fail("裁剪区域超出图像");
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = crop.width;
  png.height = crop.height;
  png.format = PNG_FORMAT_RGBA;
  // Speed over size: the crop is encoded while the user waits for the card, and the fast
  // setting takes about half the time of zlib's default on screenshots of text (bench/shot).
  png.flags = PNG_IMAGE_FLAG_FAST;
  const std::size_t row_bytes = static_cast<std::size_t>(crop.width) * 4;
  std::vector<png_byte> rgba(row_bytes * crop.height);
  for (std::uint32_t row = 0; row < crop.height; ++row) {
    const std::uint8_t* src =
        image.rgb.data() + ((static_cast<std::size_t>(crop.y) + row) * image.width + crop.x) * 3;
    png_byte* dst = rgba.data() + row * row_bytes;
    for (std::uint32_t col = 0; col < crop.width; ++col, src += 3, dst += 4) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      dst[3] = 0xff;
    }
  }
  // Written once into room for the largest outcome, then cut to what it took.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, rgba.data(), 0, nullptr))
    return fail("PNG 编码器拒绝了图像");
  bytes.resize(size);
  return bytes;
}

std::string png_data_address(const std::string& png) {
  return "data:image/png;base64," + base64_encode(png);
}

}  // namespace ql::shot
