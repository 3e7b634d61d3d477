/*
 * Decodes uncompressed and bit-field BMP data into RGB pixels. read_layout is the gate for both
 * bmp_size and decode_bmp: it checks the header and that every stored row lies within the data,
 * which is what lets the pixel reader index rows without checks of its own. It does not look at
 * the "BM" signature; that is left to is_bmp. Stored rows may run bottom-up and channels are
 * stored blue first, and decode_bmp undoes both.
 */
#include "ocr/image/bmp_decode.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "ocr/image/rgb_rows.hpp"

namespace ql::ocr {
namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5,
                        kAlphaBitFields = 6;
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kCoreHeader = 12;  // OS/2 1.x: 16-bit sizes, 3-byte palette entries

// Little-endian: bytes 34 12 give 0x1234. The casts stop bytes above 0x7F from being
// sign-extended. There is no bounds check, so callers test the size first.
std::uint32_t u16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t u32(std::string_view b, std::size_t at) {
  return u16(b, at) | (u16(b, at + 2) << 16);
}

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;  // the largest value of the field

  explicit Channel(std::uint32_t m) : mask(m) {
    // A zero mask leaves max at 0, and of() then returns 0 instead of dividing by it. Mask 0x7C00
    // gives shift 10 and max 31.
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    max = mask >> shift;
  }
  std::uint8_t of(std::uint32_t pixel) const {
    if (max == 0) return 0;
    // 64 bits wide, since a broad field times 255 overflows 32. Adding max / 2 rounds to nearest:
    // 16 of 31 becomes (4080 + 15) / 31 = 132.
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

// Filled by read_layout alone; palette_at and pixels_at count from the start of the file, and
// stride includes row padding.
struct Layout {
  std::uint32_t header = 0;  // size of the info header
  std::int64_t width = 0;
  std::int64_t height = 0;  // rows, without the sign that marks top-down storage
  bool top_down = false;
  std::uint32_t bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colours = 0;  // palette entries
  std::size_t palette_at = 0;
  std::size_t pixels_at = 0;
  std::size_t stride = 0;
  std::array<std::uint32_t, 3> masks{};  // red, green, blue
};

Result<Layout> read_layout(std::string_view b) {
  const auto truncated = [] { return fail("truncated BMP data"); };
  // Just enough to read the header's own size field; the full header is checked once that size is
  // known.
  if (b.size() < kFileHeader + 4) return truncated();
  Layout l;
  l.pixels_at = u32(b, 10);
  l.header = u32(b, kFileHeader);
  if (l.header != kCoreHeader && (l.header < 40 || l.header > 124)) {
    return fail("unsupported BMP header of " + std::to_string(l.header) + " bytes");
  }
  if (b.size() < kFileHeader + l.header) return truncated();
  const std::size_t h = kFileHeader;
  // This header has no sign, compression or colour count, so the defaults stand: bottom-up, kRgb
  // and a full palette.
  if (l.header == kCoreHeader) {
    l.width = u16(b, h + 4);
    l.height = u16(b, h + 6);
    l.bits = u16(b, h + 10);
  } else {
    l.width = static_cast<std::int32_t>(u32(b, h + 4));
    const auto height = static_cast<std::int32_t>(u32(b, h + 8));
    l.top_down = height < 0;
    // Widened before negating, because the lowest 32-bit value has no positive counterpart in 32
    // bits.
    l.height = height < 0 ? -static_cast<std::int64_t>(height) : height;
    l.bits = u16(b, h + 14);
    l.compression = u32(b, h + 16);
    l.colours = u32(b, h + 32);
  }
  if (l.width <= 0 || l.height <= 0) return fail("BMP has no pixels");

  switch (l.compression) {
    case kRgb:
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (l.bits != 16 && l.bits != 32) return fail("corrupt BMP bit fields");
      break;
    case kRle8:
    case kRle4:
      return fail("run-length-encoded BMP images are not supported");
    case kJpeg:
    case kPng:
      return fail("BMP images holding JPEG or PNG data are not supported");
    default:
      return fail("unsupported BMP compression " + std::to_string(l.compression));
  }
  if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32)
    return fail("unsupported BMP depth of " + std::to_string(l.bits) + " bits");

  std::size_t after_header = h + l.header;
  if (l.compression == kBitFields || l.compression == kAlphaBitFields) {
    // A v3 header is followed by the masks; later headers hold them.
    if (l.header == 40) {
      if (b.size() < after_header + 12) return truncated();
      l.masks = {u32(b, after_header), u32(b, after_header + 4), u32(b, after_header + 8)};
      // The alpha variant carries a fourth mask, which is skipped but still moves the earliest
      // allowed pixel offset.
      after_header += l.compression == kAlphaBitFields ? 16 : 12;
    } else {
      // The third mask ends 52 bytes into the header, so a shorter one cannot hold all three.
      if (l.header < 52) return fail("corrupt BMP bit fields");
      l.masks = {u32(b, h + 40), u32(b, h + 44), u32(b, h + 48)};
    }
  } else if (l.bits == 16) {
    l.masks = {0x7C00, 0x03E0, 0x001F};
  } else if (l.bits == 32) {
    l.masks = {0xFF0000, 0x00FF00, 0x0000FF};
  }
  if (l.bits <= 8) {
    // A count of 0 means the full palette, and larger counts are cut: 4 bits with 300 colours
    // gives 16. This also keeps decode_bmp within its 256 entries.
    const std::uint32_t most = 1u << l.bits;
    l.colours = l.colours == 0 || l.colours > most ? most : l.colours;
    l.palette_at = after_header;
  }

  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
  // bytes.
  l.stride = static_cast<std::size_t>((static_cast<std::uint64_t>(l.width) * l.bits + 31) / 32 * 4);
  // The offset is compared with the size before the subtraction, which would otherwise wrap.
  // Dividing by the stride avoids a product that could overflow, and a positive width makes the
  // stride at least 4.
  if (l.pixels_at < after_header || l.pixels_at > b.size() ||
      (b.size() - l.pixels_at) / l.stride < static_cast<std::uint64_t>(l.height)) {
    return truncated();
  }
  return l;
}

}  // namespace

bool is_bmp(std::string_view bytes) {
  return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

bool is_run_length_bmp(std::string_view b) {
  // 20 bytes of header reach the end of the compression field, which headers under 40 bytes are
  // not read for.
  if (!is_bmp(b) || b.size() < kFileHeader + 20 || u32(b, kFileHeader) < 40) return false;
  const std::uint32_t compression = u32(b, kFileHeader + 16);
  return compression == kRle8 || compression == kRle4;
}

Result<cv::Size> bmp_size(std::string_view bytes) {
  // Runs the full layout check, so a file with missing pixel rows yields an error here rather than
  // a size.
  QL_TRY_ASSIGN(const Layout layout, read_layout(bytes));
  if (layout.width > INT32_MAX || layout.height > INT32_MAX) return fail("BMP too large");
  return cv::Size(static_cast<int>(layout.width), static_cast<int>(layout.height));
}

Result<cv::Mat> decode_bmp(std::string_view b) {
  QL_TRY_ASSIGN(const Layout l, read_layout(b));
  const std::size_t entry = l.header == kCoreHeader ? 3 : 4;
  std::array<cv::Vec3b, 256> palette{};
  for (std::uint32_t i = 0; i < l.colours; ++i) {
    const std::size_t at = l.palette_at + i * entry;
    // Stopping at the pixel data also keeps the read inside the file, as pixels_at is at most its
    // size.
    if (at + 3 > l.pixels_at) break;  // a short palette leaves the rest black
    palette[i] = cv::Vec3b(static_cast<uchar>(b[at + 2]), static_cast<uchar>(b[at + 1]),
                           static_cast<uchar>(b[at]));
  }
  const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]);

  const int w = static_cast<int>(l.width), h = static_cast<int>(l.height);
  const auto* pixels = reinterpret_cast<const unsigned char*>(b.data()) + l.pixels_at;
  const auto stored_row = [&](int y) {
    // In a bottom-up image of 3 rows, output row 0 is stored row 2.
    const int stored = l.top_down ? y : h - 1 - y;
    return pixels + static_cast<std::size_t>(stored) * l.stride;
  };
  return rgb_from_rows(w, h, stored_row, [&](const unsigned char* row, int x) -> cv::Vec3b {
    switch (l.bits) {
      case 1:
      case 4:
      case 8: {
        const std::size_t bit = static_cast<std::size_t>(x) * l.bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8 and takes
        // row[1] >> 4, while x = 3 takes its low half. An index past the palette read above gives
        // black.
        const unsigned index = (row[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
        return palette[index];
      }
      case 24:
        return cv::Vec3b(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      default: {
        // The top byte is made unsigned before its shift by 24, which could overflow a signed int.
        const std::uint32_t v = l.bits == 16
                                    ? row[2 * x] | (row[2 * x + 1] << 8)
                                    : row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16) |
                                          (static_cast<std::uint32_t>(row[4 * x + 3]) << 24);
        return cv::Vec3b(red.of(v), green.of(v), blue.of(v));
      }
    }
  });
}

}  // namespace ql::ocr
