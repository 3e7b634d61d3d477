#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "ocr/image/image_decode.hpp"
#include "ocr/image/ocr_preprocess.hpp"
#include "ocr/tesseract/tesseract_fallback.hpp"
#include "ocr_test_support.hpp"

namespace ql {
namespace {
using ocr::GreyImage;

GreyImage image_of(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> pixels) {
  return GreyImage{w, h, std::move(pixels)};
}

GreyImage halves(std::uint8_t a, std::uint8_t b) {
  std::vector<std::uint8_t> px(200, a);
  std::fill(px.begin() + 100, px.end(), b);
  return image_of(20, 10, px);
}

struct StretchCase {
  const char* name;
  GreyImage input;
  std::vector<std::uint8_t> expected;  // empty: an unchanged copy
};

TEST(Preprocess, StretchContrastEdgeCases) {
  std::vector<std::uint8_t> near_white(200);
  for (std::size_t i = 0; i < near_white.size(); ++i)
    near_white[i] = static_cast<std::uint8_t>(250 + i % 3);
  std::vector<std::uint8_t> ninety_nine(99, 200);
  ninety_nine[0] = 40;  // darkest, but the low count of 0 puts lo at 0
  std::vector<std::uint8_t> stretched_99(99, 255);
  stretched_99[0] = 51;  // 40 / 200 * 255 = 51
  std::vector<std::uint8_t> ten_apart(200, 0);
  std::fill(ten_apart.begin() + 100, ten_apart.end(), 255);
  const StretchCase cases[] = {
      {"spread_8_is_left", halves(100, 108), {}},
      {"spread_10_is_stretched", halves(100, 110), ten_apart},
      {"near_white_is_left", image_of(20, 10, near_white), {}},
      {"99_pixels_low_count_zero", image_of(99, 1, ninety_nine), stretched_99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GreyImage out = ocr::stretch_contrast(c.input);
    EXPECT_EQ(out.width, c.input.width);
    EXPECT_EQ(out.height, c.input.height);
    EXPECT_EQ(out.pixels, c.expected.empty() ? c.input.pixels : c.expected);
  }
  EXPECT_TRUE(ocr::stretch_contrast(image_of(0, 0, {})).pixels.empty());
}

TEST(Preprocess, UpscaleSizes) {
  struct Case {
    std::uint32_t w, h;
    float factor;
    std::uint32_t out_w, out_h;
  };
  const Case cases[] = {
      {1000, 200, 1.001f, 1000, 200}, {1000, 200, 1.5f, 1500, 300}, {1350, 100, 2.0f, 2600, 200},
      {10, 3, 3.0f, 30, 9},           {0, 4, 2.0f, 1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " * " +
                 std::to_string(c.factor));
    const GreyImage in = image_of(c.w, c.h, std::vector<std::uint8_t>(std::size_t{c.w} * c.h, 77));
    const GreyImage out = ocr::upscale_for_ocr(in, c.factor);
    EXPECT_EQ(out.width, c.out_w);
    EXPECT_EQ(out.height, c.out_h);
    ASSERT_EQ(out.pixels.size(), std::size_t{c.out_w} * c.out_h);
    // A flat image stays flat through a normalised filter.
    if (c.w > 0) {
      for (auto p : out.pixels) ASSERT_EQ(p, 77);
    }
  }
}

TEST(Preprocess, LanczosKeepsEdgesAndRingsSlightly) {
  // A step from black to white: Lanczos3 overshoots next to the edge (clamped) and keeps
  // the far sides at their values; a bilinear filter would not ring at all.
  std::vector<std::uint8_t> px(16 * 2, 0);
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 8; x < 16; ++x) px[y * 16 + x] = 200;
  }
  const GreyImage out = ocr::upscale_for_ocr(image_of(16, 2, px), 2.0f);
  ASSERT_EQ(out.width, 32u);
  EXPECT_EQ(out.at(0, 0), 0);
  EXPECT_EQ(out.at(31, 0), 200);
  bool overshoot = false;
  for (std::uint32_t x = 16; x < 24; ++x) overshoot = overshoot || out.at(x, 0) > 200;
  EXPECT_TRUE(overshoot);
  for (std::uint32_t x = 0; x + 1 < 32; ++x) EXPECT_EQ(out.at(x, 0), out.at(x, 1));
}

TEST(Preprocess, WhiteBorder) {
  std::vector<std::uint8_t> px(50);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i);
  const GreyImage out = ocr::pad_white_border(image_of(10, 5, px));
  ASSERT_EQ(out.width, 74u);
  ASSERT_EQ(out.height, 69u);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const bool inside = x >= 32 && x <= 41 && y >= 32 && y <= 36;
      ASSERT_EQ(out.at(x, y), inside ? px[(y - 32) * 10 + (x - 32)] : 255) << x << "," << y;
    }
  }
  const GreyImage empty = ocr::pad_white_border(image_of(0, 0, {}));
  EXPECT_EQ(empty.width, 64u);
  EXPECT_EQ(empty.height, 64u);
}

TEST(Preprocess, OtsuThreshold) {
  EXPECT_EQ(otsu_threshold(image_of(4, 4, std::vector<std::uint8_t>(16, 90))), 128);
  EXPECT_EQ(otsu_threshold(halves(20, 220)), 20);
  EXPECT_EQ(otsu_threshold(image_of(0, 0, {})), 128);
  std::vector<std::uint8_t> three = {10, 10, 10, 10, 100, 100, 240, 240};
  EXPECT_EQ(otsu_threshold(image_of(8, 1, three)), 100);
}

TEST(Fallback, TextScore) {
  struct Case {
    const char* text;
    std::uint64_t score;
  };
  const Case cases[] = {
      {"ab c", 2},
      {"中 文", 4},
      {"中a文", 0},
      {"hello", 5},
      {"中文", 4},
      {"a", 0},
      {"，。！", 0},
      {"中\u3000文", 4},
      {"", 0},
      {"x1 2y", 4},
      {"\xff\xfe", 0},
      {"中", 0},
      {"丽丽", 4 /* U+4E3D in the main block */},
  };
  for (const auto& c : cases) EXPECT_EQ(ocr_text_score(c.text), c.score) << c.text;
}

cv::Mat pixels_of(int w, int h) {
  cv::Mat img(h, w, CV_8UC3, cv::Scalar(200, 200, 200));
  cv::rectangle(img, cv::Rect(w / 4, h / 4, w / 2, h / 2), cv::Scalar(20, 20, 20), -1);
  return img;
}

// What the reader was handed, in order: sizes and depths, or the input itself.
struct ReadVariant {
  std::uint32_t width, height;
  int type;
  bool is_input;
};

std::vector<ReadVariant> read_variants(const cv::Mat& input, std::size_t* skipped = nullptr) {
  std::vector<ReadVariant> read;
  const std::size_t left_out = for_each_ocr_variant(input, [&](const cv::Mat& variant) {
    read.push_back({static_cast<std::uint32_t>(variant.cols),
                    static_cast<std::uint32_t>(variant.rows), variant.type(),
                    variant.data == input.data});
  });
  if (skipped != nullptr) *skipped = left_out;
  return read;
}

TEST(Fallback, VariantsAndTheirSizes) {
  struct Case {
    int w, h;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;  // 0 x 0: the input pixels
  };
  const Case cases[] = {
      // 1400 / 1000 = 1.4 is raised to 1.5; A is made first.
      {1000, 40, {{2064, 144}, {0, 0}, {1564, 124}, {1564, 124}, {1564, 124}, {1564, 124}}},
      // 1400 / 300 is lowered to 3.
      {300, 20, {{664, 104}, {0, 0}, {964, 124}, {964, 124}, {964, 124}, {964, 124}}},
      {1400, 30, {{0, 0}, {1464, 94}, {1464, 94}, {1464, 94}, {1464, 94}}},
      {3000, 30, {{0, 0}, {3064, 94}, {3064, 94}, {3064, 94}, {3064, 94}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w));
    const cv::Mat input = pixels_of(c.w, c.h);
    const auto variants = read_variants(input);
    ASSERT_EQ(variants.size(), c.sizes.size());
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (c.sizes[i].first == 0) {
        EXPECT_TRUE(variants[i].is_input) << i;
        continue;
      }
      EXPECT_FALSE(variants[i].is_input) << i;
      EXPECT_EQ(variants[i].type, CV_8UC1) << i;
      EXPECT_EQ(variants[i].width, c.sizes[i].first) << i;
      EXPECT_EQ(variants[i].height, c.sizes[i].second) << i;
    }
  }
}

TEST(Fallback, TallNarrowImagesLeaveOutVariantsAboveTheSizeLimit) {
  std::size_t skipped = 0;
  const auto variants = read_variants(pixels_of(1399, 9000), &skipped);
  // A would be 2600 x 18000 and the enlarged ones 2099 x 13500: only the input itself fits,
  // and nothing that large is ever allocated.
  EXPECT_EQ(skipped, 5u);
  ASSERT_EQ(variants.size(), 1u);
  EXPECT_TRUE(variants[0].is_input);
}

}  // namespace
}  // namespace ql
