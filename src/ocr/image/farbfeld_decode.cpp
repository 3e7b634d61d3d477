/*
 * Checks the header of a farbfeld image against the data length, then converts its rows to 8-bit
 * RGB through rgb_from_rows. decode_farbfeld runs the size check itself, so its pointers stay
 * within the data, but neither function tests the signature.
 */
#include "ocr/image/farbfeld_decode.hpp"

#include <cstdint>

#include "ocr/image/rgb_rows.hpp"

namespace ql::ocr {
namespace {

constexpr std::size_t kHeader = 16;
constexpr std::size_t kPixelBytes = 8;

// The caller guarantees four bytes at the offset. The unsigned cast stops bytes above 0x7F from
// sign-extending.
std::uint64_t be32(std::string_view b, std::size_t at) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// 16 bits to 8, rounded: 0xFFFF is 255, 0x8080 is 128.
uchar to_8_bits(const unsigned char* be16) {
  const unsigned v = static_cast<unsigned>(be16[0]) << 8 | be16[1];
  return static_cast<uchar>((v * 255u + 32767u) / 65535u);
}

}  // namespace

bool is_farbfeld(std::string_view bytes) {
  return bytes.size() >= 8 && bytes.substr(0, 8) == "farbfeld";
}

Result<cv::Size> farbfeld_size(std::string_view b) {
  if (b.size() < kHeader) return fail("truncated farbfeld data");
  const std::uint64_t w = be32(b, 8), h = be32(b, 12);
  if (w == 0 || h == 0) return fail("image has no pixels");
  // Dividing avoids w * h * 8, which could overflow 64 bits, and needs the zero test above. With
  // 48 pixel bytes and w = 3, two rows fit and h = 3 is refused; extra trailing bytes are
  // accepted.
  if (w > INT32_MAX || h > INT32_MAX || (b.size() - kHeader) / kPixelBytes / w < h) {
    return fail("truncated farbfeld data");
  }
  return cv::Size(static_cast<int>(w), static_cast<int>(h));
}

Result<cv::Mat> decode_farbfeld(std::string_view b) {
  QL_TRY_ASSIGN(const cv::Size size, farbfeld_size(b));
  const auto* pixels = reinterpret_cast<const unsigned char*>(b.data()) + kHeader;
  const std::size_t stride = static_cast<std::size_t>(size.width) * kPixelBytes;
  return rgb_from_rows(
      size.width, size.height, [&](int y) { return pixels + static_cast<std::size_t>(y) * stride; },
      [](const unsigned char* row, int x) {
        const unsigned char* p = row + static_cast<std::size_t>(x) * kPixelBytes;
        // Channels start at bytes 0, 2 and 4; alpha at byte 6 is skipped.
        return cv::Vec3b(to_8_bits(p), to_8_bits(p + 2), to_8_bits(p + 4));
      });
}

}  // namespace ql::ocr
