/*
 * Feeds image bytes made during the run to ocr::image_file_size and ocr::decode_image_rgb and
 * compares the results with pixels known beforehand. The bytes come from Leptonica, from the
 * formats' own tools or from small writers below that lay out TIFF and BMP files field by field.
 * Sound files must give the right size and then the right RGB pixels, exactly for lossless formats
 * and within a mean difference for lossy ones. Hostile files are sound ones with a size patched or
 * the end cut off; where the header alone is enough to refuse them, both functions must give the
 * same message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <leptonica/allheaders.h>
#include <zlib.h>

#include <opencv2/imgproc.hpp>

#include "hostile_images.hpp"
#include "ocr/image/image_decode.hpp"
#include "ocr_test_support.hpp"
#include "written_images.hpp"

namespace ql {
namespace {

// pixDestroy takes the address of a pointer and clears it, so it is given the by-value parameter.
// A unique_ptr does not call its deleter for null, so a failed read is fine to wrap.
struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// 48 flat colours in 5-pixel blocks: few enough for an exact palette. Lossy formats are
// held to a mean error well below what swapped channels (about 100) would give.
cv::Mat block_colours(int w = 40, int h = 30) {
  // At 40 x 30 there are 8 x 6 blocks, hence 48 colours: red runs from 0 to 210, green from 0 to
  // 225 and blue from 255 down to 15.
  cv::Mat rgb(h, w, CV_8UC3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Larger images pass the range of a byte and wrap in the casts: at x = 45 red is 9 * 30 =
      // 270, stored as 14. That does no harm, as the wrapped picture is itself the expected one.
      rgb.at<cv::Vec3b>(y, x) =
          cv::Vec3b(static_cast<uchar>(x / 5 * 30), static_cast<uchar>(y / 5 * 45),
                    static_cast<uchar>(255 - (x / 5 + y / 5) * 20));
    }
  }
  return rgb;
}

// Alpha grows with the column, from 0 at the left to 39 * 6 = 234 at the right of a 40-pixel
// image. No column is opaque, so a decoder that blended or premultiplied instead of dropping alpha
// would change the colours.
cv::Mat with_alpha(const cv::Mat& rgb) {
  cv::Mat rgba(rgb.rows, rgb.cols, CV_8UC4);
  for (int y = 0; y < rgb.rows; ++y) {
    for (int x = 0; x < rgb.cols; ++x) {
      const auto p = rgb.at<cv::Vec3b>(y, x);
      rgba.at<cv::Vec4b>(y, x) = cv::Vec4b(p[0], p[1], p[2], static_cast<uchar>(x * 6));
    }
  }
  return rgba;
}

// Takes the green channel as the grey value rather than a weighted sum, so the expected levels are
// exact multiples of 45 with no rounding to agree on.
cv::Mat grey_of(const cv::Mat& rgb) {
  cv::Mat grey(rgb.rows, rgb.cols, CV_8UC1);
  for (int y = 0; y < rgb.rows; ++y) {
    for (int x = 0; x < rgb.cols; ++x) grey.at<uchar>(y, x) = rgb.at<cv::Vec3b>(y, x)[1];
  }
  return grey;
}

// The expected result for grey files: the decoder returns three channels for them too, each
// holding the grey value.
cv::Mat rgb_of_grey(const cv::Mat& grey) {
  cv::Mat rgb(grey.rows, grey.cols, CV_8UC3);
  for (int y = 0; y < grey.rows; ++y) {
    for (int x = 0; x < grey.cols; ++x) {
      const uchar v = grey.at<uchar>(y, x);
      rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(v, v, v);
    }
  }
  return rgb;
}

// Goes through PNG to turn a Mat into Leptonica's own image type, which loses nothing and spares a
// conversion by hand. The result is null if Leptonica cannot read the PNG back.
PixPtr pix_of(const cv::Mat& pixels) {
  const std::string png = test::encode_image(pixels, IFF_PNG);
  return PixPtr(pixReadMem(reinterpret_cast<const l_uint8*>(png.data()), png.size()));
}

// reshape(1) lays the channels out as one, so the mean runs over all of them; without it, element
// 0 would be the mean of the first channel alone. Both images must have the same size and type,
// which the callers assert first.
double mean_difference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat d;
  cv::absdiff(a, b, d);
  return cv::mean(d.reshape(1))[0];
}

struct FormatCase {
  const char* name;
  std::string bytes;
  cv::Mat expected;  // RGB
  double tolerance;  // mean difference per channel allowed: lossy formats only
};

// GoogleTest finds this by argument type and prints the name, where it would otherwise dump the
// bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

// Builds every file from the same block picture, so one set of expected pixels serves several
// formats: as it is, reduced to grey, or thresholded to black and white.
std::vector<FormatCase> format_cases() {
  const cv::Mat rgb = block_colours();
  const cv::Mat grey = grey_of(rgb);
  const PixPtr colour = pix_of(rgb);
  const PixPtr palette(pixConvertRGBToColormap(colour.get(), 0));
  const PixPtr grey_pix = pix_of(grey);
  // Leptonica sets the pixels below the threshold, and a set pixel of a bilevel image is black.
  // The loop below computes the same by hand: 90 becomes 0 and 135 becomes 255.
  const PixPtr bilevel(pixThresholdToBinary(grey_pix.get(), 100));
  cv::Mat bilevel_rgb(grey.rows, grey.cols, CV_8UC3);
  for (int y = 0; y < grey.rows; ++y) {
    for (int x = 0; x < grey.cols; ++x) {
      const uchar v = grey.at<uchar>(y, x) < 100 ? 0 : 255;
      bilevel_rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(v, v, v);
    }
  }
  return {
      {"png_rgb", test::encode_image(rgb, IFF_PNG), rgb, 0},
      {"png_rgba_alpha_dropped", test::encode_image(with_alpha(rgb), IFF_PNG), rgb, 0},
      {"png_grey", test::encode_image(grey, IFF_PNG), rgb_of_grey(grey), 0},
      {"png_palette", test::encode_image(palette.get(), IFF_PNG), rgb, 0},
      {"png_bilevel", test::encode_image(bilevel.get(), IFF_PNG), bilevel_rgb, 0},
      {"jpeg", test::encode_image(rgb, IFF_JFIF_JPEG), rgb, 12},
      {"jpeg_grey", test::encode_image(grey, IFF_JFIF_JPEG), rgb_of_grey(grey), 12},
      {"webp_rgba", test::encode_image(with_alpha(rgb), IFF_WEBP), rgb, 12},
      {"bmp", test::encode_image(rgb, IFF_BMP), rgb, 0},
      {"bmp_palette", test::encode_image(palette.get(), IFF_BMP), rgb, 0},
      {"tiff", test::encode_image(rgb, IFF_TIFF_ZIP), rgb, 0},
      {"tiff_g4", test::encode_image(bilevel.get(), IFF_TIFF_G4), bilevel_rgb, 0},
      {"ppm", test::encode_image(rgb, IFF_PNM), rgb, 0},
      {"pgm", test::encode_image(grey, IFF_PNM), rgb_of_grey(grey), 0},
      {"gif", test::encode_image(palette.get(), IFF_GIF), rgb, 0},
  };
}

class DecodeFormat : public ::testing::TestWithParam<FormatCase> {};

// The size read from the header must agree with the decoded image, and both with the original.
TEST_P(DecodeFormat, GivesTheStoredPixelsAsRgb) {
  const FormatCase& c = GetParam();
  auto size = ocr::image_file_size(c.bytes);
  ASSERT_TRUE(size) << size.error().message;
  EXPECT_EQ(*size, c.expected.size());
  auto rgb = ocr::decode_image_rgb(c.bytes);
  ASSERT_TRUE(rgb) << rgb.error().message;
  // Type and size are asserted before the pixels are compared, because cv::norm throws when the
  // two differ.
  ASSERT_EQ(rgb->type(), CV_8UC3);
  ASSERT_EQ(rgb->size(), c.expected.size());
  // NORM_INF is the largest single difference, so 0 means that every channel of every pixel is
  // equal.
  if (c.tolerance == 0) {
    EXPECT_EQ(cv::norm(rgb.value(), c.expected, cv::NORM_INF), 0);
  } else {
    EXPECT_LT(mean_difference(rgb.value(), c.expected), c.tolerance);
  }
}

// GoogleTest accepts just letters, digits and underscores in a test name, so the names of these
// cases are written that way, unlike the free text used in the tables further down.
INSTANTIATE_TEST_SUITE_P(Formats, DecodeFormat, ::testing::ValuesIn(format_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The formats read by other libraries, each file written by its format's own tool when the
// test runs. Lossy ones (DXT blocks, RGBE's shared exponent) are held to a mean error.
TEST(Decode, FormatsWrittenByTheirOwnTools) {
  const cv::Mat rgb = block_colours();
  const std::string png = test::encode_image(rgb, IFF_PNG);
  // Half the size, 20 x 15, and put first in the icon: a decoder that took the first entry instead
  // of the largest would return this one.
  cv::Mat half_size;
  cv::resize(rgb, half_size, rgb.size() / 2, 0, 0, cv::INTER_NEAREST);
  // An icon's directory has one byte for each dimension and writes 256 as 0, so the size of this
  // image has to be understood from that or from the PNG inside.
  const cv::Mat large = block_colours(256, 256);
  const cv::Mat grey = rgb_of_grey(grey_of(rgb));
  struct Case {
    const char* name;
    // A function rather than the bytes, so that each tool runs inside the loop, under the trace
    // with its case's name.
    std::function<std::string()> bytes;
    cv::Mat expected;
    // Left at 0 by the rows without a fourth value, which asks them for exact pixels.
    double tolerance = 0;
  };
  const Case cases[] = {
      {"TGA", [&] { return test::convert_pngs({png}, "TGA"); }, rgb},
      {"TGA run-length-encoded",
       [&] {
         return test::convert_pngs({png}, "TGA", {"-compress", "RLE"});
       },
       rgb},
      {"TGA with a colour map",
       [&] {
         return test::convert_pngs({png}, "TGA", {"-type", "Palette"});
       },
       rgb},
      {"TGA grey",
       [&] {
         return test::convert_pngs({test::encode_image(grey, IFF_PNG)}, "TGA",
                                   {"-type", "Grayscale"});
       },
       grey},
      {"ICO of two sizes: the larger",
       [&] {
         return test::convert_pngs({test::encode_image(half_size, IFF_PNG), png}, "ICO");
       },
       rgb},
      {"ICO of 256 x 256, stored as PNG",
       [&] { return test::convert_pngs({test::encode_image(large, IFF_PNG)}, "ICO"); }, large},
      {"DDS uncompressed",
       [&] {
         return test::convert_pngs({png}, "DDS", {"-define", "dds:compression=none"});
       },
       rgb},
      {"DDS DXT1 with mip levels",
       [&] {
         return test::convert_pngs({png}, "DDS", {"-define", "dds:mipmaps=3"});
       },
       rgb, 12},
      {"DDS DXT5",
       [&] {
         return test::convert_pngs({png}, "DDS", {"-define", "dds:compression=dxt5"});
       },
       rgb, 12},
      {"Radiance HDR", [&] { return test::convert_pngs({png}, "HDR"); }, rgb, 2},
      {"BMP run-length-encoded (8 bits)",
       [&] {
         return test::convert_pngs({png}, "BMP3", {"-type", "Palette", "-compress", "RLE"});
       },
       rgb},
      {"OpenEXR in scan lines", [&] { return test::write_exr(rgb, test::ExrLayout::scan_lines); },
       rgb},
      {"OpenEXR in tiles, the window off the origin",
       [&] {
         // The window starts at (-7, 300), yet the same pixels are expected: its extent counts and
         // not where it lies.
         return test::write_exr(rgb, test::ExrLayout::tiles, {-7, 300});
       },
       rgb},
      {"OpenEXR of luminance alone",
       [&] { return test::write_exr(grey, test::ExrLayout::luminance); }, grey, 1},
      {"Farbfeld", [&] { return test::png2ff(png); }, rgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.bytes();
    auto size = ocr::image_file_size(bytes);
    ASSERT_TRUE(size) << size.error().message;
    EXPECT_EQ(*size, c.expected.size());
    auto out = ocr::decode_image_rgb(bytes);
    ASSERT_TRUE(out) << out.error().message;
    ASSERT_EQ(out->type(), CV_8UC3);
    ASSERT_EQ(out->size(), c.expected.size());
    if (c.tolerance == 0) {
      EXPECT_EQ(cv::norm(out.value(), c.expected, cv::NORM_INF), 0);
    } else {
      EXPECT_LT(mean_difference(out.value(), c.expected), c.tolerance);
    }
  }
}

// A JPEG whose EXIF block says "turn a quarter clockwise" still comes out as stored.
TEST(Decode, JpegExifOrientationIsIgnored) {
  // Whatever uses the text's position relies on the stored layout, so the tag must not turn the
  // pixels.
  const cv::Mat rgb = block_colours();
  const std::string jpeg = test::encode_image(rgb, IFF_JFIF_JPEG);
  const unsigned char app1[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,    'M', 'M',
                                0,    42,   0,    0,    0,   8,   0,   1,   1, 0x12, 0,   3,
                                0,    0,    0,    1,    0,   6,   0,   0,   0, 0,    0,   0};
  // The block goes in right after the two bytes that start a JPEG, where an application segment
  // may stand. Its length comes from sizeof because it contains zero bytes.
  const std::string tagged = jpeg.substr(0, 2) +
                             std::string(reinterpret_cast<const char*>(app1), sizeof app1) +
                             jpeg.substr(2);
  auto out = ocr::decode_image_rgb(tagged);
  ASSERT_TRUE(out) << out.error().message;
  // A decoder that obeyed the tag would return 30 x 40 here instead of 40 x 30.
  ASSERT_EQ(out->size(), rgb.size());
  EXPECT_LT(mean_difference(out.value(), rgb), 12);
}

// An uncompressed little-endian RGB TIFF with the orientation tag, in one strip or, with
// tile > 0, in tiles of tile x tile pixels (row by row, the edges padded).
std::string oriented_tiff(const cv::Mat& rgb, unsigned orientation, int tile = 0) {
  // The pixel data directly follows the 8-byte file header, which is why the offsets recorded
  // below all start from 8.
  std::string data;
  std::vector<unsigned> offsets, counts;
  if (tile == 0) {
    for (int y = 0; y < rgb.rows; ++y) {
      data.append(reinterpret_cast<const char*>(rgb.ptr(y)),
                  static_cast<std::size_t>(rgb.cols) * 3);
    }
    offsets.push_back(8);
    counts.push_back(static_cast<unsigned>(data.size()));
  } else {
    for (int ty = 0; ty < rgb.rows; ty += tile) {
      for (int tx = 0; tx < rgb.cols; tx += tile) {
        // Noted before the tile is appended, so it is the tile's own start. With 16 x 16 tiles
        // each takes 16 * 16 * 3 = 768 bytes, giving offsets 8, 776, 1544 and so on.
        offsets.push_back(static_cast<unsigned>(8 + data.size()));
        for (int y = ty; y < ty + tile; ++y) {
          for (int x = tx; x < tx + tile; ++x) {
            // Tiles have their full size even at the right and bottom edges; places outside the
            // image are filled with black, which must not show up in the result.
            const cv::Vec3b p =
                y < rgb.rows && x < rgb.cols ? rgb.at<cv::Vec3b>(y, x) : cv::Vec3b();
            data.append(reinterpret_cast<const char*>(&p[0]), 3);
          }
        }
        counts.push_back(static_cast<unsigned>(tile * tile * 3));
      }
    }
  }
  // One directory entry. Two types occur here: 3 for values of two bytes and 4 for values of four.
  struct Entry {
    unsigned tag, type, count;
    std::vector<unsigned> values;
  };
  const auto w = static_cast<unsigned>(rgb.cols), h = static_cast<unsigned>(rgb.rows);
  // The entries are added in ascending order of their tags, as TIFF requires. That is why the
  // strip offsets (273) go in before the orientation (274) and the other strip or tile entries
  // after it.
  std::vector<Entry> entries = {{256, 3, 1, {w}},
                                {257, 3, 1, {h}},
                                {258, 3, 3, {8, 8, 8}},
                                {259, 3, 1, {1}},
                                {262, 3, 1, {2}}};
  if (tile == 0) entries.push_back({273, 4, 1, offsets});
  entries.push_back({274, 3, 1, {orientation}});
  entries.push_back({277, 3, 1, {3}});
  if (tile == 0) {
    entries.push_back({278, 3, 1, {h}});
    entries.push_back({279, 4, 1, counts});
  } else {
    const auto t = static_cast<unsigned>(tile);
    const auto n = static_cast<unsigned>(offsets.size());
    entries.push_back({322, 3, 1, {t}});
    entries.push_back({323, 3, 1, {t}});
    entries.push_back({324, 4, n, offsets});
    entries.push_back({325, 4, n, counts});
  }

  std::string b = "II*";
  // Appended by itself, since a NUL inside the literal would end it.
  b += '\0';
  const auto u16 = [](std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  const auto u32 = [&](std::string& out, unsigned v) {
    u16(out, v & 0xFFFF);
    u16(out, v >> 16);
  };
  // The directory comes after the pixels, so its place is known only now that the data is
  // complete.
  const auto directory = static_cast<unsigned>(8 + data.size());
  u32(b, directory);
  // Two bytes of count, 12 for each entry and 4 for the next directory's offset. For the strip
  // file of 3 x 2 pixels the data takes 18 bytes, the directory is at 26, and with 10 entries the
  // extra values start at 26 + 2 + 120 + 4 = 152.
  b += data;
  // Values that do not fit in an entry follow the directory.
  unsigned extra_at = directory + 2 + static_cast<unsigned>(entries.size()) * 12 + 4;
  std::string extra;
  u16(b, static_cast<unsigned>(entries.size()));
  for (const Entry& e : entries) {
    u16(b, e.tag);
    u16(b, e.type);
    u32(b, e.count);
    const unsigned size = e.type == 3 ? 2 : 4;
    // Up to four bytes are stored in the entry itself. The entries that fit hold a single value
    // here, so values[0] is enough, and a two-byte value is filled up with zeros behind it.
    if (e.count * size <= 4) {
      if (e.type == 3) {
        u16(b, e.values[0]);
        u16(b, 0);
      } else {
        u32(b, e.values[0]);
      }
      continue;
    }
    // Otherwise the entry holds the place of its values. It must be computed before they are
    // appended, while extra still ends where they will begin.
    u32(b, extra_at + static_cast<unsigned>(extra.size()));
    for (unsigned v : e.values) {
      if (e.type == 3) {
        u16(extra, v);
      } else {
        u32(extra, v);
      }
    }
  }
  u32(b, 0);  // no further directory
  return b + extra;
}

// How stored pixels are shown under a TIFF orientation tag: 2 and 4 mirror, 3 turns half
// way, 6 a quarter clockwise, 8 anticlockwise, 5 and 7 swap rows and columns.
cv::Mat shown_as(const cv::Mat& stored, unsigned orientation) {
  // Builds the expected picture with OpenCV, independently of the decoder. Orientations 5 to 8
  // swap width and height.
  cv::Mat out;
  switch (orientation) {
    case 2:
      cv::flip(stored, out, 1);
      break;
    case 3:
      cv::rotate(stored, out, cv::ROTATE_180);
      break;
    case 4:
      cv::flip(stored, out, 0);
      break;
    case 5:
      cv::transpose(stored, out);
      break;
    case 6:
      cv::rotate(stored, out, cv::ROTATE_90_CLOCKWISE);
      break;
    case 7:
      // A quarter turn clockwise followed by a flip top to bottom mirrors the image along its
      // other diagonal, which is the counterpart of the transpose in case 5.
      cv::rotate(stored, out, cv::ROTATE_90_CLOCKWISE);
      cv::flip(out, out, 0);
      break;
    case 8:
      cv::rotate(stored, out, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    default:
      // Shares the pixels of the stored image instead of copying them; the callers do no more than
      // compare.
      out = stored;
  }
  return out;
}

// TIFFs are shown as their tag says, stored in strips or (which Leptonica refuses) in tiles.
TEST(Decode, TiffOrientationTagTurnsTheImage) {
  // Six pixels whose red values, 0 to 200 in steps of 40, all differ, so each of the eight
  // orientations gives an arrangement of its own and no two can be mixed up.
  cv::Mat rgb(2, 3, CV_8UC3);
  for (int i = 0; i < 6; ++i) {
    rgb.at<cv::Vec3b>(i / 3, i % 3) = cv::Vec3b(static_cast<uchar>(i * 40), 7, 9);
  }
  struct Case {
    cv::Mat stored;
    unsigned orientation;
    int tile;  // 0: one strip
  };
  std::vector<Case> cases;
  for (const unsigned orientation : {1u, 3u, 6u, 8u}) {
    cases.push_back({rgb, orientation, 0});
    // A tile of 16 is larger than the whole 3 x 2 image, so these files consist of one tile that
    // is mostly padding.
    cases.push_back({rgb, orientation, 16});
  }
  // The mirrored orientations are tried with tiles alone.
  for (const unsigned orientation : {2u, 4u, 5u, 7u}) cases.push_back({rgb, orientation, 16});
  cases.push_back({block_colours(), 1, 16});  // 3 x 2 tiles, the edge ones padded
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.stored.size() << " orientation " << c.orientation << " tile " << c.tile);
    const std::string tiff = oriented_tiff(c.stored, c.orientation, c.tile);
    // Checks no more than that a size is given; the dimensions are compared on the decoded image
    // below.
    ASSERT_TRUE(ocr::image_file_size(tiff));
    auto out = ocr::decode_image_rgb(tiff);
    ASSERT_TRUE(out) << out.error().message;
    const cv::Mat expected = shown_as(c.stored, c.orientation);
    ASSERT_EQ(out->size(), expected.size());
    EXPECT_EQ(cv::norm(out.value(), expected, cv::NORM_INF), 0);
  }
}

// What varies between the BMP files that bmp_of writes. top_down is expressed by a negative height
// and so has no effect on the size fields of the 12-byte header.
struct BmpLayout {
  const char* name;
  unsigned header;       // 12 (OS/2 1.x), 40 (v3), 108 (v4) or 124 (v5)
  unsigned bits;         // 1, 4, 8 (palette), 16, 24 or 32
  unsigned compression;  // 0 plain, 3 bit fields
  bool top_down = false;
  std::array<std::uint32_t, 3> masks{};  // red, green, blue of a bit-field file
};

// The colours a bit-field channel of `mask` keeps of an 8-bit value, scaled back to 8 bits.
uchar through_mask(uchar v, std::uint32_t mask) {
  // The mask must have 1 to 8 bits. With 5 bits, 100 keeps 100 >> 3 = 12 and comes back as (12 *
  // 255 + 15) / 31 = 99; adding max / 2 rounds to nearest. With 8 bits the value is unchanged.
  const int bits = std::popcount(mask);
  const unsigned max = (1u << bits) - 1;
  const unsigned kept = v >> (8 - bits);
  return static_cast<uchar>((kept * 255 + max / 2) / max);
}

// A BMP of the pixels in the given layout; expected receives what a decoder must give back.
std::string bmp_of(const cv::Mat& rgb, const BmpLayout& layout, cv::Mat& expected) {
  const auto u16 = [](std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  const auto u32 = [&](std::string& out, std::uint32_t v) {
    u16(out, v & 0xFFFF);
    u16(out, v >> 16);
  };
  // Starts as an exact copy; the pixels stored through masks are overwritten below with what is
  // left of them.
  expected = rgb.clone();
  std::vector<cv::Vec3b> palette;
  // Gives each colour its place in the palette in order of first use. The image must not have more
  // colours than the depth can index: 256, 16 or 2.
  const auto index_of = [&](cv::Vec3b p) {
    auto it = std::find(palette.begin(), palette.end(), p);
    if (it == palette.end()) it = palette.insert(palette.end(), p);
    return static_cast<unsigned>(it - palette.begin());
  };
  std::array<std::uint32_t, 3> masks = layout.masks;
  // Plain 16- and 32-bit files name no masks because their layout is fixed. Filling it in here
  // lets the pixel loop treat them like bit-field files.
  if (layout.compression == 0 && layout.bits == 16) masks = {0x7C00, 0x03E0, 0x001F};
  if (layout.compression == 0 && layout.bits == 32) masks = {0xFF0000, 0x00FF00, 0x0000FF};

  // Rows are padded to a multiple of four bytes: 40 pixels of 1 bit need 5 bytes and take 8, and
  // 40 pixels of 24 bits take 120 with no padding.
  const std::size_t stride = (static_cast<std::size_t>(rgb.cols) * layout.bits + 31) / 32 * 4;
  std::string pixels;
  for (int i = 0; i < rgb.rows; ++i) {
    // Rows are stored from the bottom upwards unless the layout says top-down.
    const int y = layout.top_down ? i : rgb.rows - 1 - i;
    std::string row(stride, '\0');
    for (int x = 0; x < rgb.cols; ++x) {
      const cv::Vec3b p = rgb.at<cv::Vec3b>(y, x);
      if (layout.bits <= 8) {
        const unsigned index = index_of(p);
        const std::size_t bit = static_cast<std::size_t>(x) * layout.bits;
        // The leftmost pixel sits in the highest bits of its byte: at 4 bits pixel 0 is shifted by
        // 4 and pixel 1 by 0, and at 1 bit pixel 0 is shifted by 7.
        row[bit / 8] = static_cast<char>(static_cast<unsigned char>(row[bit / 8]) |
                                         index << (8 - layout.bits - bit % 8));
      } else if (layout.bits == 24) {
        row[3 * x] = static_cast<char>(p[2]);
        row[3 * x + 1] = static_cast<char>(p[1]);
        row[3 * x + 2] = static_cast<char>(p[0]);
      } else {
        std::uint32_t v = 0;
        for (int c = 0; c < 3; ++c) {
          const int bits = std::popcount(masks[c]);
          // Keeps the channel's highest bits and moves them to the lowest bit of its mask: green
          // 100 under 0x07E0 (6 bits from bit 5) becomes 25 << 5 = 800.
          v |= (static_cast<std::uint32_t>(p[c]) >> (8 - bits)) << std::countr_zero(masks[c]);
          expected.at<cv::Vec3b>(y, x)[c] = through_mask(p[c], masks[c]);
        }
        // Sets the spare byte of each pixel to 0x80, neither clear nor opaque, so that a decoder
        // applying it as alpha would give other colours.
        if (layout.bits == 32) v |= ~(masks[0] | masks[1] | masks[2]) & 0x80808080u;
        const std::size_t at = static_cast<std::size_t>(x) * (layout.bits / 8);
        // Least significant byte first, two bytes for a 16-bit pixel and four for a 32-bit one.
        for (unsigned k = 0; k < layout.bits / 8; ++k)
          row[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
      }
    }
    pixels += row;
  }
  // The palette stands before the pixels in the file but is collected while they are written, so
  // it can be laid out only after the loop.
  std::string colours;
  for (const cv::Vec3b& p : palette) {
    colours += static_cast<char>(p[2]);
    colours += static_cast<char>(p[1]);
    colours += static_cast<char>(p[0]);
    // Palette entries take four bytes, except after the OS/2 header, where they take three.
    if (layout.header != 12) colours += '\0';
  }
  std::string info;
  u32(info, layout.header);
  // This older header has 16-bit dimensions and ends after the depth, with no field for
  // compression or the number of colours.
  if (layout.header == 12) {
    u16(info, static_cast<unsigned>(rgb.cols));
    u16(info, static_cast<unsigned>(rgb.rows));
    u16(info, 1);
    u16(info, layout.bits);
  } else {
    u32(info, static_cast<std::uint32_t>(rgb.cols));
    u32(info, layout.top_down ? static_cast<std::uint32_t>(-rgb.rows)
                              : static_cast<std::uint32_t>(rgb.rows));
    u16(info, 1);
    u16(info, layout.bits);
    u32(info, layout.compression);
    u32(info, static_cast<std::uint32_t>(pixels.size()));
    u32(info, 2835);
    u32(info, 2835);
    u32(info, static_cast<std::uint32_t>(palette.size()));
    u32(info, 0);
    // The longer headers contain the mask fields themselves, and the rest of them is filled with
    // zeros up to the declared length. For palette and 24-bit files the masks are zero.
    if (layout.header > 40) {
      for (std::uint32_t m : masks) u32(info, m);
      u32(info, layout.bits == 32 ? ~(masks[0] | masks[1] | masks[2]) : 0);  // alpha
      u32(info, 0x73524742);                                                 // "sRGB"
      info.resize(layout.header, '\0');
    } else if (layout.compression == 3) {
      for (std::uint32_t m : masks) u32(info, m);  // after a v3 header, before the pixels
    }
  }
  std::string file = "BM";
  // File header, info header with any masks after it, then the palette. For 40 x 30 at 24 bits the
  // pixels start at 14 + 40 = 54 and the file has 54 + 30 * 120 = 3654 bytes.
  const auto pixels_at = static_cast<std::uint32_t>(14 + info.size() + colours.size());
  u32(file, pixels_at + static_cast<std::uint32_t>(pixels.size()));
  u32(file, 0);
  u32(file, pixels_at);
  return file + info + colours + pixels;
}

// 40 x 30 in blocks of `count` colours.
cv::Mat few_colours(int count) {
  // The block index x / 5 + y / 5 runs from 0 to 12, so a count of 16 yields 13 different colours,
  // which 4 bits can index, and a count of 2 makes the blocks alternate.
  cv::Mat rgb(30, 40, CV_8UC3);
  for (int y = 0; y < rgb.rows; ++y) {
    for (int x = 0; x < rgb.cols; ++x) {
      const int i = (x / 5 + y / 5) % count;
      rgb.at<cv::Vec3b>(y, x) =
          cv::Vec3b(static_cast<uchar>(i * 16), static_cast<uchar>(255 - i * 9),
                    static_cast<uchar>(i * 13 % 256));
    }
  }
  return rgb;
}

// Most programs write 16- and 32-bit BMPs with bit fields, and v4 and v5 headers with them.
TEST(Decode, BmpHeadersDepthsAndBitFields) {
  const BmpLayout layouts[] = {
      {"v3 24 bits", 40, 24, 0},
      {"v3 24 bits top-down", 40, 24, 0, true},
      {"v3 32 bits", 40, 32, 0},
      {"v3 32 bits, bit fields", 40, 32, 3, false, {0xFF0000, 0x00FF00, 0x0000FF}},
      {"v3 16 bits (5-5-5)", 40, 16, 0},
      {"v3 16 bits, bit fields 5-6-5", 40, 16, 3, false, {0xF800, 0x07E0, 0x001F}},
      {"v3 8-bit palette", 40, 8, 0},
      {"v3 4-bit palette", 40, 4, 0},
      {"v3 1-bit palette", 40, 1, 0, true},
      {"v4 32 bits, bit fields", 108, 32, 3, false, {0xFF0000, 0x00FF00, 0x0000FF}},
      {"v5 24 bits", 124, 24, 0},
      {"v5 32 bits, bit fields in byte order R G B A",
       124,
       32,
       3,
       true,
       {0x000000FF, 0x0000FF00, 0x00FF0000}},
      {"v5 16 bits, bit fields 5-6-5", 124, 16, 3, false, {0xF800, 0x07E0, 0x001F}},
      {"v5 8-bit palette", 124, 8, 0},
      {"OS/2 24 bits", 12, 24, 0},
      {"OS/2 8-bit palette", 12, 8, 0},
  };
  for (const BmpLayout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // Palettes of 4 bits and 1 bit cannot hold the 48 colours of the usual picture, so those
    // depths get one with fewer.
    const cv::Mat rgb = layout.bits == 4   ? few_colours(16)
                        : layout.bits == 1 ? few_colours(2)
                                           : block_colours();
    cv::Mat expected;
    const std::string bmp = bmp_of(rgb, layout, expected);
    auto size = ocr::image_file_size(bmp);
    ASSERT_TRUE(size) << size.error().message;
    EXPECT_EQ(*size, rgb.size());
    auto out = ocr::decode_image_rgb(bmp);
    ASSERT_TRUE(out) << out.error().message;
    ASSERT_EQ(out->size(), rgb.size());
    // Compared with what the layout can hold rather than with the source: at 5 or 6 bits a channel
    // the two differ, and the decoder has to scale back with the same rounding as through_mask.
    EXPECT_EQ(cv::norm(out.value(), expected, cv::NORM_INF), 0);
  }
}

// Every scan of a progressive JPEG is another pass over all of its coefficients: a file
// that repeats one scan a thousand times keeps the decoder busy for minutes (and is then
// refused for its bogus progression). Encoders write about ten scans.
TEST(Decode, ProgressiveJpegsOfManyScansStillDecode) {
  // No scan is repeated here, so this is the plain file that the scan bombs further down are made
  // from.
  const std::string plain = test::jpeg_with_repeated_last_scan(64, 48, 0);
  ASSERT_GT(test::jpeg_scans(plain), 1u) << "progressive";
  // Well above what encoders write but below the limit of 100, so the limit must not refuse it.
  const std::string many = test::jpeg_in_64_scans(64, 48);
  ASSERT_EQ(test::jpeg_scans(many), 64u);
  for (const std::string* sound : {&plain, &many}) {
    auto out = ocr::decode_image_rgb(*sound);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->size(), cv::Size(64, 48));
  }
}

// A file both the header check and the decoder refuse, with the same text.
struct Refused {
  // Shows in the trace of a failing case.
  const char* name;
  std::string bytes;
  std::string text;
};

// Since this is a function of its own, a failing ASSERT ends it and skips the remaining cases, but
// the test that called it goes on.
void expect_refused(const std::vector<Refused>& cases) {
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    auto size = ocr::image_file_size(c.bytes);
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error().message, c.text);
    auto out = ocr::decode_image_rgb(c.bytes);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message, c.text);
  }
}

// Files whose decoding would cost far more than their size are refused from what their
// headers and markers say, before any pixel memory or decoding time is spent.
TEST(Decode, HostileFilesAreRefusedBeforeDecoding) {
  cv::Mat expected;
  const std::string bmp = bmp_of(block_colours(), {"v3", 40, 24, 0}, expected);
  std::string huge_bmp = bmp;
  // Overwrites the two low bytes of the width, at 18, and of the height, at 22: 0x7F7F is 32639.
  // The pixel data stays at its 3600 bytes, which is what gives the file away.
  huge_bmp[18] = huge_bmp[19] = huge_bmp[22] = huge_bmp[23] = '\x7F';  // 32639 x 32639
  std::string rle_bmp = bmp;
  // Byte 30 is the compression field; the value 1 means run-length encoding of 8-bit pixels, which
  // does not go with 24 bits.
  rle_bmp[30] = 1;
  // The scans the plain file already has. Subtracting them makes scan_bomb(101) a file of exactly
  // 101 scans, one more than is allowed.
  const std::size_t written = test::jpeg_scans(test::jpeg_with_repeated_last_scan(64, 48, 0));
  const auto scan_bomb = [&](std::size_t scans) {
    return test::jpeg_with_repeated_last_scan(64, 48, static_cast<int>(scans - written));
  };
  expect_refused({
      {"BMP of 32639 x 32639 in 3.6 KB", huge_bmp, "truncated BMP data"},
      {"BMP a byte short", bmp.substr(0, bmp.size() - 1), "truncated BMP data"},
      {"BMP of 24 bits marked run-length-encoded", rle_bmp, "unsupported bits per pixel"},
      {"JPEG of 101 scans", scan_bomb(101), "JPEG with 101 scans refused (at most 100)"},
      {"JPEG of 1006 scans", scan_bomb(1006), "JPEG with 1006 scans refused (at most 100)"},
  });
}

// Leptonica's GIF reader unpacks every frame; only the first is ever wanted.
TEST(Decode, AnimatedGifIsReadFromItsFirstFrameWhateverFollows) {
  // The later frames are asked for at 8000 x 8000, yet the result must have the 64 x 48 of the
  // first one and be white throughout.
  const std::string gif = test::gif_with_later_frames(64, 48, 8000, 8000, 3, true);
  auto out = ocr::decode_image_rgb(gif);
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_EQ(out->size(), cv::Size(64, 48));
  EXPECT_EQ(cv::norm(out.value(), cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(255)), cv::NORM_INF), 0);

  // The frames the generator writes are themselves sound: a reader of all frames takes them.
  const std::string whole = test::gif_with_later_frames(64, 48, 2000, 1500, 2);
  const PixPtr all(pixReadMem(reinterpret_cast<const l_uint8*>(whole.data()), whole.size()));
  EXPECT_NE(all, nullptr);
}

// Leptonica refuses animated WebP files; the first frame is read on the animation's canvas
// (black where the frame leaves it uncovered), whatever follows it in the file.
TEST(Decode, AnimatedWebpIsReadFromItsFirstFrameOnItsCanvas) {
  const cv::Mat first = block_colours();  // 40 x 30
  const std::string first_png = test::encode_image(first, IFF_PNG);
  // White and as large as the canvas, so that a decoder showing a later frame would return an
  // all-white image.
  const std::string later_png =
      test::encode_image(cv::Mat(80, 100, CV_8UC3, cv::Scalar::all(255)), IFF_PNG);
  cv::Mat placed(80, 100, CV_8UC3, cv::Scalar::all(0));
  // Copies the frame into a view of the black canvas, 8 pixels from the left and 6 from the top.
  // WebP stores frame offsets halved, so the offsets in these files are even.
  first.copyTo(placed(cv::Rect(8, 6, first.cols, first.rows)));
  const std::string offset = test::animated_webp({{first_png, 8, 6}, {later_png, 0, 0}});
  struct Case {
    const char* name;
    std::string bytes;
    cv::Mat expected;
  };
  const Case cases[] = {
      {"first frame at an offset on a larger canvas", offset, placed},
      {"canvas wider than the first frame", test::animated_webp({{first_png}, {first_png, 10, 0}}),
       [&] {
         // The second frame starts at x = 10 and is 40 wide, which makes the canvas 50 x 30 and
         // leaves ten black columns to the right of the first frame.
         cv::Mat m(30, 50, CV_8UC3, cv::Scalar::all(0));
         first.copyTo(m(cv::Rect(0, 0, 40, 30)));
         return m;
       }()},
      {"one frame only", test::animated_webp({{first_png}}), first},
      {"alpha dropped as in a still image",
       test::animated_webp({{test::encode_image(with_alpha(first), IFF_PNG)}, {later_png}}),
       [&] {
         // The canvas takes its 100 x 80 from the later frame. The colours are expected unblended,
         // even in the first column, where alpha is 0.
         cv::Mat m(80, 100, CV_8UC3, cv::Scalar::all(0));
         first.copyTo(m(cv::Rect(0, 0, 40, 30)));
         return m;
       }()},
      // The second frame cut off in its middle: the demuxer never reaches it.
      {"later frame cut short", offset.substr(0, offset.size() - 20), placed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto size = ocr::image_file_size(c.bytes);
    ASSERT_TRUE(size) << size.error().message;
    EXPECT_EQ(*size, c.expected.size());
    auto rgb = ocr::decode_image_rgb(c.bytes);
    ASSERT_TRUE(rgb) << rgb.error().message;
    ASSERT_EQ(rgb->size(), c.expected.size());
    // Exact equality, which asks for animation files written without loss, unlike the still WebP
    // in the table of formats.
    EXPECT_EQ(cv::norm(rgb.value(), c.expected, cv::NORM_INF), 0);
  }
}

// The canvas is held to the same pixel bound as any image, from the header, before any
// pixel memory exists; a file cut inside its first frame is refused.
TEST(Decode, AnimatedWebpBeyondTheBoundOrCutShortIsRefused) {
  const std::string png = test::encode_image(block_colours(), IFF_PNG);
  const std::string webp = test::animated_webp({{png}, {png, 2, 2}});
  // The byte positions patched below hold for this chunk alone, so the layout is confirmed first.
  ASSERT_EQ(webp.substr(12, 4), "VP8X");
  std::string huge = webp;
  for (const std::size_t at : {24u, 27u}) {  // canvas width - 1, height - 1: 24 bits each
    // Both fields store the dimension minus one in three bytes, lowest first: 19999 is 0x4E1F and
    // is written as 1F 4E 00.
    for (int i = 0; i < 3; ++i) huge[at + i] = static_cast<char>(19999 >> (8 * i) & 0xFF);
  }
  const auto first_frame_at = webp.find("ANMF");
  ASSERT_NE(first_frame_at, std::string::npos);
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"canvas of 20000 x 20000", huge, "image too large: 20000 x 20000 pixels"},
      {"cut inside the first frame", webp.substr(0, first_frame_at + 40),
       "animated WebP without a whole first frame"},
      {"header alone", webp.substr(0, first_frame_at), "animated WebP without a whole first frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto size = ocr::image_file_size(c.bytes);
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error().message, c.error);
    auto rgb = ocr::decode_image_rgb(c.bytes);
    ASSERT_FALSE(rgb);
    EXPECT_EQ(rgb.error().message, c.error);
  }
}

// Overwrites size bytes of an existing field, lowest byte first. The string is not extended, so
// the field has to lie within it.
void put_le(std::string& bytes, std::size_t at, std::uint32_t v, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// The same for the big-endian fields of PNG and farbfeld.
void put_be32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * (3 - i)) & 0xFF);
}

// The icon with the PNG of its entry `entry` declaring w x h (its header's CRC made good,
// so that the PNG reader takes the size as meant).
std::string icon_with_png_size(std::string ico, int entry, std::uint32_t w, std::uint32_t h) {
  // An icon starts with 6 bytes and then has 16 for each entry, whose last four are the offset of
  // its image. The three lower bytes are read, which is enough for files below 16 MB.
  const std::size_t at = static_cast<unsigned char>(ico[6 + 16 * entry + 12]) |
                         static_cast<unsigned char>(ico[6 + 16 * entry + 13]) << 8 |
                         static_cast<unsigned char>(ico[6 + 16 * entry + 14]) << 16;
  // Past the PNG signature of 8 bytes and the chunk length of 4.
  const std::size_t ihdr = at + 12;  // the chunk type; its data follows
  put_be32(ico, ihdr + 4, w);
  put_be32(ico, ihdr + 8, h);
  // The checksum covers the 4 bytes of the chunk type and the 13 of its data, and is stored right
  // behind them, so 17 is both the length covered and the distance. It has to be computed after
  // the new size is in place.
  put_be32(
      ico, ihdr + 17,
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(ico.data() + ihdr), 17)));
  return ico;
}

// The OpenEXR file with its data window set to (0, 0) .. (max_x, max_y).
std::string exr_with_window(std::string exr, std::int32_t max_x, std::int32_t max_y) {
  // The attribute's name and type, each ended by a NUL, hence the explicit length of 17. The file
  // must contain it.
  const std::string name("dataWindow\0box2i\0", 17);
  const std::size_t at = exr.find(name) + name.size() + 4;  // past the value's size
  for (int i = 0; i < 4; ++i) {
    // The window is stored as min x, min y, max x and max y, with the maxima included: a max_x of
    // 19999 means 20000 columns.
    put_le(exr, at + 4 * i, static_cast<std::uint32_t>(i == 2 ? max_x : i == 3 ? max_y : 0), 4);
  }
  return exr;
}

// No tool at hand writes 4-bit run-length encoding, so this 8 x 2 file is spelled out: its
// bottom row (stored first) is one run alternating colours 3 and 4, its top row two runs.
TEST(Decode, RunLengthEncodedBmpOfFourBits) {
  // The length is given because the runs contain zero bytes.
  const std::string runs("\x08\x34\0\0\x04\x11\x04\x22\0\0\0\x01", 12);
  std::string bmp(14 + 40 + 16 * 4, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  // The runs are not yet appended, so bmp.size() is still the 118 bytes of headers and palette:
  // the pixels start at 118 and the file will have 130 bytes.
  put_le(bmp, 2, static_cast<std::uint32_t>(bmp.size() + runs.size()), 4);
  put_le(bmp, 10, static_cast<std::uint32_t>(bmp.size()), 4);
  // The fourth value packs two 16-bit fields into one little-endian number, 1 plane in the low
  // half and 4 bits per pixel in the high half.
  const std::uint32_t info[] = {
      40, 8, 2, 1 | 4 << 16, 2, static_cast<std::uint32_t>(runs.size()), 2835, 2835, 16, 0};
  for (std::size_t i = 0; i < std::size(info); ++i) put_le(bmp, 14 + 4 * i, info[i], 4);
  const auto colour = [](int i) {
    return cv::Vec3b(static_cast<uchar>(i * 15), static_cast<uchar>(i * 20),
                     static_cast<uchar>(i * 10));
  };
  for (int i = 0; i < 16; ++i) {
    const cv::Vec3b c = colour(i);
    put_le(bmp, 54 + 4 * i, c[2] | c[1] << 8 | c[0] << 16, 4);  // B, G, R, 0
  }
  bmp += runs;
  cv::Mat expected(2, 8, CV_8UC3);
  for (int x = 0; x < 8; ++x) {
    // Row 0 of the expected image is the top one, although the file stores the bottom row first.
    expected.at<cv::Vec3b>(0, x) = colour(x < 4 ? 1 : 2);
    expected.at<cv::Vec3b>(1, x) = colour(x % 2 == 0 ? 3 : 4);
  }
  auto out = ocr::decode_image_rgb(bmp);
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_EQ(out->size(), expected.size());
  EXPECT_EQ(cv::norm(out.value(), expected, cv::NORM_INF), 0);
}

// The files the other libraries read, made hostile: headers that promise more pixels than
// the limit (refused from the header alone, with the text given), and files whose data ends
// early or whose compressed data would fill more memory than the decoders may take (refused
// while decoding, whatever their words).
TEST(Decode, HostileFilesOfTheOtherFormatsAreRefused) {
  const cv::Mat rgb = block_colours();
  const std::string png = test::encode_image(rgb, IFF_PNG);
  const std::string tga = test::convert_pngs({png}, "TGA", {"-compress", "RLE"});
  const std::string dds = test::convert_pngs({png}, "DDS");
  const std::string hdr = test::convert_pngs({png}, "HDR");
  const std::string rle_bmp =
      test::convert_pngs({png}, "BMP3", {"-type", "Palette", "-compress", "RLE"});
  const std::string exr = test::write_exr(rgb, test::ExrLayout::scan_lines);
  const std::string ff = test::png2ff(png);
  // At 256 x 256 the icon writer stores PNG, which icon_with_png_size needs; a smaller image could
  // be stored as a bitmap.
  const std::string large_png = test::encode_image(block_colours(256, 256), IFF_PNG);
  const std::string two_png_icons = test::convert_pngs({large_png, large_png}, "ICO");

  // Writes two neighbouring fields of the same width. The order of width and height differs
  // between formats, which does not matter for the square sizes.
  const auto sized = [](std::string bytes, std::size_t at, std::uint32_t w, std::uint32_t h,
                        int size) {
    put_le(bytes, at, w, size);
    put_le(bytes, at + size, h, size);
    return bytes;
  };
  std::string huge_hdr = hdr;
  // Radiance states its size as text, here 11 characters with the height first, so the longer
  // numbers simply replace it.
  huge_hdr.replace(huge_hdr.find("-Y 30 +X 40"), 11, "-Y 99999 +X 99999");
  std::string huge_ff = ff;
  // Farbfeld has its width and height as big-endian numbers right after its 8-byte name.
  put_be32(huge_ff, 8, 100000);
  put_be32(huge_ff, 12, 100000);

  // Some are refused for their size and others because the data cannot fill it: farbfeld uses 8
  // bytes a pixel, so the 40 x 30 file has 16 + 9600 bytes whatever its header claims. The icon of
  // two PNGs shows that the pixels of all its images are added up: 100 million each would pass,
  // 200 million do not.
  expect_refused({
      {"TGA of 65535 x 65535", sized(tga, 12, 65535, 65535, 2),
       "image too large: 65535 x 65535 pixels"},
      {"DDS of 65535 x 65535", sized(dds, 12, 65535, 65535, 4),
       "image too large: 65535 x 65535 pixels"},
      {"Radiance of 99999 x 99999", huge_hdr, "image too large: 99999 x 99999 pixels"},
      {"BMP run-length-encoded, 16000 x 16000 in 1.3 KB", sized(rle_bmp, 18, 16000, 16000, 4),
       "insufficient image data in file"},
      {"ICO whose PNG is 12000 x 12000", icon_with_png_size(two_png_icons, 0, 12000, 12000),
       "image too large: 12000 x 12000 pixels"},
      {"ICO of two PNGs of 10000 x 10000, each within the limit",
       icon_with_png_size(icon_with_png_size(two_png_icons, 0, 10000, 10000), 1, 10000, 10000),
       "image too large: 200000000 pixels in 2 images"},
      {"OpenEXR of 20000 x 20000", exr_with_window(exr, 19999, 19999),
       "image too large: 20000 x 20000 pixels"},
      {"Farbfeld of 100000 x 100000 in 9.6 KB", huge_ff, "truncated farbfeld data"},
      {"Farbfeld a byte short", ff.substr(0, ff.size() - 1), "truncated farbfeld data"},
  });

  // Carries no message, because these files fail inside the various decoders, each with words of
  // its own.
  struct Failing {
    const char* name;
    std::string bytes;
  };
  const Failing failing[] = {
      {"TGA cut in half", tga.substr(0, tga.size() / 2)},
      {"TGA run-length-encoded, 20000 x 6000 in 1.2 KB", sized(tga, 12, 20000, 6000, 2)},
      {"DDS cut in half", dds.substr(0, dds.size() / 2)},
      {"Radiance cut in half", hdr.substr(0, hdr.size() / 2)},
      {"BMP run-length-encoded, cut in half", rle_bmp.substr(0, rle_bmp.size() / 2)},
      {"ICO cut in half", two_png_icons.substr(0, two_png_icons.size() / 2)},
      {"OpenEXR cut in half", exr.substr(0, exr.size() / 2)},
      {"OpenEXR of 1 x 2^31", exr_with_window(exr, 0, INT32_MAX - 1)},
  };
  for (const Failing& c : failing) {
    SCOPED_TRACE(c.name);
    // Only the decoder is asked here; image_file_size may well accept such a header, as the fault
    // lies in the data behind it.
    auto out = ocr::decode_image_rgb(c.bytes);
    EXPECT_FALSE(out);
  }
}

// Half a PNG still has a sound header, so the decoder must notice the missing data and fail rather
// than return an image filled in part.
TEST(Decode, TruncatedPngFails) {
  const std::string png = test::encode_image(block_colours(), IFF_PNG);
  auto out = ocr::decode_image_rgb(png.substr(0, png.size() / 2));
  EXPECT_FALSE(out);
}

}  // namespace
}  // namespace ql
