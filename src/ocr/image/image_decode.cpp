#include "ocr/image/image_decode.hpp"

#include <leptonica/allheaders.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "ocr/image/bmp_decode.hpp"
#include "ocr/image/exr_decode.hpp"
#include "ocr/image/farbfeld_decode.hpp"
#include "ocr/image/magick_decode.hpp"
#include "ocr/image/rgb_rows.hpp"
#include "ocr/image/tiff_decode.hpp"
#include "ocr/image/webp_decode.hpp"

namespace ql::ocr {
namespace {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// The decoder's own messages would go to stderr; its failures come back as values here.
void quiet_decoders() {
  static std::once_flag once;
  std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

std::string too_large(std::uint64_t w, std::uint64_t h) {
  return "image too large: " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
}

Result<cv::Size> checked_size(std::uint64_t w, std::uint64_t h) {
  if (w == 0 || h == 0) return fail("image has no pixels");
  if (w > kMaxImagePixels || h > kMaxImagePixels || w * h > kMaxImagePixels) {
    return fail(too_large(w, h));
  }
  return cv::Size(static_cast<int>(w), static_cast<int>(h));
}

Result<cv::Size> checked_size(cv::Size size) {
  return checked_size(static_cast<std::uint64_t>(size.width),
                      static_cast<std::uint64_t>(size.height));
}

bool starts_with(std::string_view bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && bytes.substr(0, magic.size()) == magic;
}

bool is_gif(std::string_view b) {
  return starts_with(b, "GIF87a") || starts_with(b, "GIF89a");
}

bool is_tiff(std::string_view b) {
  return starts_with(b, "II*") || starts_with(b, std::string_view("MM\0*", 4));
}

bool is_radiance(std::string_view b) {
  return starts_with(b, "#?RADIANCE") || starts_with(b, "#?RGBE");
}

unsigned le16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// A Targa file has no signature; its 18-byte header is taken for one only when every field
// holds a value the format defines. Files of the signatures read here never pass: their
// second byte is none of the two colour-map types.
bool is_tga(std::string_view b) {
  if (b.size() < 18) return false;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(b[at]); };
  const unsigned map_type = byte(1), type = byte(2), map_entry = byte(7), depth = byte(16);
  const bool mapped = type == 1 || type == 9;
  if (map_type > 1 || (mapped && map_type != 1)) return false;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
  if (map_type == 1 && map_entry != 15 && map_entry != 16 && map_entry != 24 && map_entry != 32)
    return false;
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
  if ((byte(17) & 0xC0) != 0) return false;  // interleaved rows: never written
  const std::size_t map_bytes = map_type == 1 ? le16(b, 5) * ((map_entry + 7u) / 8u) : 0;
  return le16(b, 12) > 0 && le16(b, 14) > 0 && b.size() >= 18 + byte(0) + map_bytes;
}

// The formats ImageMagick reads for us, told by their signatures.
std::optional<MagickCoder> magick_coder_of(std::string_view b) {
  if (starts_with(b, std::string_view("\0\0\1\0", 4))) return MagickCoder::ico;
  if (starts_with(b, "DDS ")) return MagickCoder::dds;
  if (is_radiance(b)) return MagickCoder::hdr;
  if (is_bmp(b) && is_run_length_bmp(b)) return MagickCoder::bmp;
  if (is_tga(b)) return MagickCoder::tga;
  return std::nullopt;
}

// A GIF holding only the first frame of the input, so that the decoder never unpacks more
// than one frame; its size is the larger of the screen and that frame.
struct FirstGifFrame {
  std::string bytes;
  cv::Size size;
};

Result<FirstGifFrame> first_gif_frame(std::string_view b) {
  const auto truncated = [] { return fail("truncated GIF data"); };
  if (b.size() < 13) return truncated();
  const unsigned screen_w = le16(b, 6), screen_h = le16(b, 8);
  std::size_t at = 13;
  const auto flags = static_cast<unsigned char>(b[10]);
  if (flags & 0x80) at += 3u * (1u << ((flags & 7) + 1));
  const auto skip_sub_blocks = [&]() -> bool {
    while (at < b.size()) {
      const auto n = static_cast<unsigned char>(b[at]);
      ++at;
      if (n == 0) return true;
      at += n;
    }
    return false;
  };
  while (at < b.size()) {
    const auto kind = static_cast<unsigned char>(b[at]);
    if (kind == 0x21) {  // extension: label, then sub-blocks
      at += 2;
      if (!skip_sub_blocks()) return truncated();
    } else if (kind == 0x2C) {  // image descriptor
      if (at + 10 > b.size()) return truncated();
      const unsigned frame_w = le16(b, at + 5), frame_h = le16(b, at + 7);
      const auto frame_flags = static_cast<unsigned char>(b[at + 9]);
      at += 10;
      if (frame_flags & 0x80) at += 3u * (1u << ((frame_flags & 7) + 1));
      at += 1;  // LZW minimum code size
      if (at > b.size() || !skip_sub_blocks()) return truncated();
      QL_TRY_ASSIGN(const cv::Size size,
                    checked_size(std::max(screen_w, frame_w), std::max(screen_h, frame_h)));
      return FirstGifFrame{std::string(b.substr(0, at)) + '\x3B', size};
    } else {
      return fail(kind == 0x3B ? "GIF without frames" : "corrupt GIF data");
    }
  }
  return truncated();
}

bool is_jpeg(std::string_view b) {
  return starts_with(b, "\xFF\xD8\xFF");
}

// The number of scans (SOS markers) of a JPEG. Every scan of a progressive file is another
// pass over all of the image's coefficients, so a few hundred bytes of repeated scans cost
// as much time as decoding the image hundreds of times.
std::size_t jpeg_scan_count(std::string_view b) {
  std::size_t scans = 0;
  std::size_t at = 2;
  while (at + 1 < b.size()) {
    if (static_cast<unsigned char>(b[at]) != 0xFF) {  // entropy-coded data
      ++at;
      continue;
    }
    const auto marker = static_cast<unsigned char>(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
    } else if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;  // a stuffed zero, TEM or a restart marker: no length follows
    } else if (marker == 0xD9) {
      break;
    } else {
      if (marker == 0xDA) ++scans;
      if (at + 3 >= b.size()) break;
      at += 2 + (static_cast<std::size_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
                 static_cast<unsigned char>(b[at + 3]));
    }
  }
  return scans;
}

// The orientation tag (274) of a TIFF's first directory, 1 when there is none.
unsigned tiff_orientation(std::string_view b) {
  if (b.size() < 8 || !is_tiff(b)) return 1;
  const bool little = starts_with(b, "II*");
  const auto u16 = [&](std::size_t at) -> unsigned {
    const auto lo = static_cast<unsigned char>(b[at]), hi = static_cast<unsigned char>(b[at + 1]);
    return little ? lo | (hi << 8) : hi | (lo << 8);
  };
  const auto u32 = [&](std::size_t at) -> std::uint64_t {
    return little ? u16(at) | (std::uint64_t{u16(at + 2)} << 16)
                  : u16(at + 2) | (std::uint64_t{u16(at)} << 16);
  };
  const std::uint64_t directory = u32(4);
  if (directory + 2 > b.size()) return 1;
  const unsigned entries = u16(directory);
  for (unsigned i = 0; i < entries; ++i) {
    const std::uint64_t entry = directory + 2 + 12ull * i;
    if (entry + 12 > b.size()) return 1;
    if (u16(entry) == 274 && u16(entry + 2) == 3) return u16(entry + 8);
  }
  return 1;
}

// Copies a PIX into an RGB image, one pixel at a time through pixel(line, x).
template <typename PixelOf>
cv::Mat rgb_of(PIX* pix, PixelOf pixel) {
  const l_uint32* data = pixGetData(pix);
  const l_int32 wpl = pixGetWpl(pix);
  return rgb_from_rows(
      static_cast<int>(pixGetWidth(pix)), static_cast<int>(pixGetHeight(pix)),
      [&](int y) { return data + static_cast<std::size_t>(y) * wpl; }, pixel);
}

// Leptonica keeps a pixel's colour in one word as 0xRRGGBBAA; alpha is dropped, not blended.
cv::Mat rgb_of_32bpp(PIX* pix) {
  return rgb_of(pix, [](const l_uint32* line, int x) {
    const l_uint32 v = line[x];
    return cv::Vec3b(static_cast<uchar>(v >> 24), static_cast<uchar>(v >> 16),
                     static_cast<uchar>(v >> 8));
  });
}

// Grey needs no four-byte copy of the image on its way to RGB.
cv::Mat rgb_of_grey(PIX* pix) {
  return rgb_of(pix, [](const l_uint32* line, int x) {
    const auto v = static_cast<uchar>(GET_DATA_BYTE(line, x));
    return cv::Vec3b(v, v, v);
  });
}

// JPEGs come out as stored, whatever their EXIF orientation says; TIFFs come out turned by
// their orientation tag.
Result<cv::Mat> decode_with_leptonica(std::string_view bytes) {
  PixPtr pix(pixReadMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size()));
  if (!pix) return fail("corrupt or unsupported image data");
  const l_int32 depth = pixGetDepth(pix.get());
  if (depth == 8 && pixGetColormap(pix.get()) == nullptr) return rgb_of_grey(pix.get());
  if (depth == 32) return rgb_of_32bpp(pix.get());
  // Palettes, bilevel, 2-, 4- and 16-bit images.
  PixPtr rgb(pixConvertTo32(pix.get()));
  if (!rgb) return fail("unsupported pixel format");
  return rgb_of_32bpp(rgb.get());
}

}  // namespace

Result<cv::Size> image_file_size(std::string_view bytes) {
  quiet_decoders();
  if (bytes.empty()) return fail("no image data");
  if (is_gif(bytes)) {
    QL_TRY_ASSIGN(const FirstGifFrame frame, first_gif_frame(bytes));
    return frame.size;
  }
  if (is_exr(bytes)) {
    QL_TRY_ASSIGN(const cv::Size size, exr_size(bytes, kMaxImagePixels));
    return checked_size(size);
  }
  if (is_farbfeld(bytes)) {
    QL_TRY_ASSIGN(const cv::Size size, farbfeld_size(bytes));
    return checked_size(size);
  }
  if (is_animated_webp(bytes)) {
    QL_TRY_ASSIGN(const cv::Size size, animated_webp_size(bytes));
    return checked_size(size);
  }
  if (const auto coder = magick_coder_of(bytes)) {
    QL_TRY_ASSIGN(const MagickHeader header, magick_image_header(bytes, *coder));
    QL_TRY_ASSIGN(const cv::Size size, checked_size(header.size));
    // Every image of the file is decoded, though only the largest is kept.
    if (header.all_pixels > kMaxImagePixels) {
      return fail("image too large: " + std::to_string(header.all_pixels) + " pixels in " +
                  std::to_string(header.images) + " images");
    }
    return size;
  }
  if (is_bmp(bytes)) {
    QL_TRY_ASSIGN(const cv::Size size, bmp_size(bytes));
    return checked_size(size);
  }
  if (is_jpeg(bytes)) {
    const std::size_t scans = jpeg_scan_count(bytes);
    if (scans > kMaxJpegScans) {
      return fail("JPEG with " + std::to_string(scans) + " scans refused (at most " +
                  std::to_string(kMaxJpegScans) + ")");
    }
  }
  // The format reader looks at the first bytes unconditionally.
  if (bytes.size() < 16) return fail("unknown image format");
  l_int32 format = IFF_UNKNOWN;
  if (findFileFormatBuffer(reinterpret_cast<const l_uint8*>(bytes.data()), &format) != 0 ||
      format == IFF_UNKNOWN || format == IFF_PS || format == IFF_LPDF || format == IFF_SPIX ||
      format == IFF_GIF) {
    return fail("unknown image format");
  }
  l_int32 w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
  if (pixReadHeaderMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size(), &format, &w,
                       &h, &bps, &spp, &cmap) != 0 ||
      w < 0 || h < 0) {
    return fail("corrupt image header");
  }
  return checked_size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h));
}

Result<cv::Mat> decode_image_rgb(std::string_view bytes) {
  QL_TRY_ASSIGN(const cv::Size size, image_file_size(bytes));
  if (is_gif(bytes)) {
    QL_TRY_ASSIGN(const FirstGifFrame frame, first_gif_frame(bytes));
    return decode_with_leptonica(frame.bytes);
  }
  if (is_exr(bytes)) return decode_exr(bytes);
  if (is_farbfeld(bytes)) return decode_farbfeld(bytes);
  if (is_animated_webp(bytes)) return decode_animated_webp(bytes);
  if (const auto coder = magick_coder_of(bytes)) return decode_with_magick(bytes, *coder);
  if (is_bmp(bytes)) return decode_bmp(bytes);
  if (is_tiff(bytes) && is_tiled_tiff(bytes)) return decode_tiled_tiff(bytes);
  auto rgb = decode_with_leptonica(bytes);
  if (!rgb) return rgb;
  // Leptonica turns a TIFF whose first row is its left side (orientation 8) a quarter turn
  // the wrong way; the other seven orientations it applies correctly.
  if (tiff_orientation(bytes) == 8) cv::flip(rgb.value(), rgb.value(), -1);
  // The header said one size; a decoder that produced another is not trusted either.
  if (rgb->cols != size.width || rgb->rows != size.height) {
    if (static_cast<std::uint64_t>(rgb->cols) * rgb->rows > kMaxImagePixels) {
      return fail(too_large(rgb->cols, rgb->rows));
    }
  }
  return rgb;
}

DecodedImage decode_image(std::string_view bytes) {
  return DecodedImage{bytes, decode_image_rgb(bytes)};
}

cv::Mat luminance(const cv::Mat& rgb) {
  cv::Mat grey(rgb.rows, rgb.cols, CV_8UC1);
  for (int y = 0; y < rgb.rows; ++y) {
    const auto* in = rgb.ptr<cv::Vec3b>(y);
    auto* out = grey.ptr<uchar>(y);
    for (int x = 0; x < rgb.cols; ++x) {
      out[x] = static_cast<uchar>((2126u * in[x][0] + 7152u * in[x][1] + 722u * in[x][2]) / 10000u);
    }
  }
  return grey;
}

}  // namespace ql::ocr
