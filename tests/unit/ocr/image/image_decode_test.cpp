#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <leptonica/allheaders.h>

#include "ocr/image/image_decode.hpp"
#include "ocr_test_support.hpp"

namespace ql {
namespace {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// 48 flat colours in 5-pixel blocks: few enough for an exact palette. Lossy formats are
// held to a mean error well below what swapped channels (about 100) would give.
cv::Mat block_colours(int w = 40, int h = 30) {
  cv::Mat rgb(h, w, CV_8UC3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      rgb.at<cv::Vec3b>(y, x) =
          cv::Vec3b(static_cast<uchar>(x / 5 * 30), static_cast<uchar>(y / 5 * 45),
                    static_cast<uchar>(255 - (x / 5 + y / 5) * 20));
    }
  }
  return rgb;
}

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

cv::Mat grey_of(const cv::Mat& rgb) {
  cv::Mat grey(rgb.rows, rgb.cols, CV_8UC1);
  for (int y = 0; y < rgb.rows; ++y) {
    for (int x = 0; x < rgb.cols; ++x) grey.at<uchar>(y, x) = rgb.at<cv::Vec3b>(y, x)[1];
  }
  return grey;
}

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

PixPtr pix_of(const cv::Mat& pixels) {
  const std::string png = test::encode_image(pixels, IFF_PNG);
  return PixPtr(pixReadMem(reinterpret_cast<const l_uint8*>(png.data()), png.size()));
}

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

void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<FormatCase> format_cases() {
  const cv::Mat rgb = block_colours();
  const cv::Mat grey = grey_of(rgb);
  const PixPtr colour = pix_of(rgb);
  const PixPtr palette(pixConvertRGBToColormap(colour.get(), 0));
  const PixPtr grey_pix = pix_of(grey);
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

TEST_P(DecodeFormat, GivesTheStoredPixelsAsRgb) {
  const FormatCase& c = GetParam();
  auto size = ocr::image_file_size(c.bytes);
  ASSERT_TRUE(size) << size.error().message;
  EXPECT_EQ(*size, c.expected.size());
  auto rgb = ocr::decode_image_rgb(c.bytes);
  ASSERT_TRUE(rgb) << rgb.error().message;
  ASSERT_EQ(rgb->type(), CV_8UC3);
  ASSERT_EQ(rgb->size(), c.expected.size());
  if (c.tolerance == 0) {
    EXPECT_EQ(cv::norm(rgb.value(), c.expected, cv::NORM_INF), 0);
  } else {
    EXPECT_LT(mean_difference(rgb.value(), c.expected), c.tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeFormat, ::testing::ValuesIn(format_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A JPEG whose EXIF block says "turn a quarter clockwise" still comes out as stored.
TEST(Decode, JpegExifOrientationIsIgnored) {
  const cv::Mat rgb = block_colours();
  const std::string jpeg = test::encode_image(rgb, IFF_JFIF_JPEG);
  const unsigned char app1[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,    'M', 'M',
                                0,    42,   0,    0,    0,   8,   0,   1,   1, 0x12, 0,   3,
                                0,    0,    0,    1,    0,   6,   0,   0,   0, 0,    0,   0};
  const std::string tagged = jpeg.substr(0, 2) +
                             std::string(reinterpret_cast<const char*>(app1), sizeof app1) +
                             jpeg.substr(2);
  auto out = ocr::decode_image_rgb(tagged);
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_EQ(out->size(), rgb.size());
  EXPECT_LT(mean_difference(out.value(), rgb), 12);
}

// An uncompressed little-endian RGB TIFF of 3 x 2 pixels with the orientation tag.
std::string oriented_tiff(const cv::Mat& rgb, unsigned orientation) {
  std::string b = "II*";
  b += '\0';
  const auto u16 = [&](unsigned v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
  };
  const auto u32 = [&](unsigned v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const unsigned pixel_bytes = static_cast<unsigned>(rgb.total() * 3);
  const unsigned entries = 10;
  const unsigned directory = 8 + pixel_bytes;
  const unsigned bits_at = directory + 2 + entries * 12 + 4;
  u32(directory);
  for (int y = 0; y < rgb.rows; ++y) {
    b.append(reinterpret_cast<const char*>(rgb.ptr(y)), static_cast<std::size_t>(rgb.cols) * 3);
  }
  u16(entries);
  const auto entry = [&](unsigned tag, unsigned type, unsigned count, unsigned value) {
    u16(tag);
    u16(type);
    u32(count);
    if (type == 3 && count == 1) {
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  };
  entry(256, 3, 1, static_cast<unsigned>(rgb.cols));  // width
  entry(257, 3, 1, static_cast<unsigned>(rgb.rows));  // height
  entry(258, 3, 3, bits_at);                          // 8 bits per sample
  entry(259, 3, 1, 1);                                // no compression
  entry(262, 3, 1, 2);                                // RGB
  entry(273, 4, 1, 8);                                // the one strip's offset
  entry(274, 3, 1, orientation);
  entry(277, 3, 1, 3);  // samples per pixel
  entry(278, 3, 1, static_cast<unsigned>(rgb.rows));
  entry(279, 4, 1, pixel_bytes);
  u32(0);  // no further directory
  u16(8);
  u16(8);
  u16(8);
  return b;
}

// TIFFs are shown as their tag says: 6 = turn a quarter clockwise, 8 = anticlockwise.
TEST(Decode, TiffOrientationTagTurnsTheImage) {
  cv::Mat rgb(2, 3, CV_8UC3);
  for (int i = 0; i < 6; ++i) {
    rgb.at<cv::Vec3b>(i / 3, i % 3) = cv::Vec3b(static_cast<uchar>(i * 40), 7, 9);
  }
  cv::Mat clockwise, anticlockwise, half;
  cv::rotate(rgb, clockwise, cv::ROTATE_90_CLOCKWISE);
  cv::rotate(rgb, anticlockwise, cv::ROTATE_90_COUNTERCLOCKWISE);
  cv::rotate(rgb, half, cv::ROTATE_180);
  const std::pair<unsigned, cv::Mat> cases[] = {
      {1, rgb}, {3, half}, {6, clockwise}, {8, anticlockwise}};
  for (const auto& [orientation, expected] : cases) {
    SCOPED_TRACE(orientation);
    auto out = ocr::decode_image_rgb(oriented_tiff(rgb, orientation));
    ASSERT_TRUE(out) << out.error().message;
    ASSERT_EQ(out->size(), expected.size());
    EXPECT_EQ(cv::norm(out.value(), expected, cv::NORM_INF), 0);
  }
}

TEST(Decode, RadianceHasItsSizeReadButIsNotDecoded) {
  const std::string hdr =
      "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n" + std::string(24, 'x');
  auto size = ocr::image_file_size(hdr);
  ASSERT_TRUE(size) << size.error().message;
  EXPECT_EQ(*size, cv::Size(3, 2));
  auto out = ocr::decode_image_rgb(hdr);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, "Radiance HDR images cannot be decoded");
}

TEST(Decode, TruncatedPngFails) {
  const std::string png = test::encode_image(block_colours(), IFF_PNG);
  auto out = ocr::decode_image_rgb(png.substr(0, png.size() / 2));
  EXPECT_FALSE(out);
}

}  // namespace
}  // namespace ql
