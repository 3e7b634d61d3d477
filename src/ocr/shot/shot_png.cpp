#include "ocr/shot/shot_png.hpp"

#include <leptonica/allheaders.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/base64.hpp"

namespace ql::shot {
namespace {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};

}  // namespace

Result<std::string> encode_png(const platform::ScreenImage& image, const CropRect& crop) {
  if (crop.x < 0 || crop.y < 0 || crop.x + crop.width > static_cast<std::uint32_t>(image.width) ||
      crop.y + crop.height > static_cast<std::uint32_t>(image.height) ||
      image.rgb.size() < static_cast<std::size_t>(image.width) * image.height * 3)
    return fail("裁剪区域超出图像");
  std::unique_ptr<PIX, PixDeleter> pix(
      pixCreate(static_cast<l_int32>(crop.width), static_cast<l_int32>(crop.height), 32));
  if (!pix) return fail("内存不足");
  pixSetSpp(pix.get(), 4);
  l_uint32* words = pixGetData(pix.get());
  const l_int32 wpl = pixGetWpl(pix.get());
  for (std::uint32_t row = 0; row < crop.height; ++row) {
    const std::uint8_t* src =
        image.rgb.data() + ((static_cast<std::size_t>(crop.y) + row) * image.width + crop.x) * 3;
    l_uint32* dst = words + static_cast<std::size_t>(row) * wpl;
    for (std::uint32_t col = 0; col < crop.width; ++col, src += 3)
      dst[col] = (static_cast<l_uint32>(src[0]) << 24) | (static_cast<l_uint32>(src[1]) << 16) |
                 (static_cast<l_uint32>(src[2]) << 8) | 0xffu;
  }
  // zlib's fastest level: on screenshots of text it encodes in about half the time of the
  // default level and, with libpng's filter choice, gives smaller files (bench/shot).
  pixSetZlibCompression(pix.get(), 1);
  l_uint8* data = nullptr;
  size_t size = 0;
  if (pixWriteMem(&data, &size, pix.get(), IFF_PNG) != 0 || !data)
    return fail("PNG 编码器拒绝了图像");
  std::string png(reinterpret_cast<const char*>(data), size);
  lept_free(data);
  return png;
}

std::string png_data_address(const std::string& png) {
  return "data:image/png;base64," + base64_encode(png);
}

}  // namespace ql::shot
