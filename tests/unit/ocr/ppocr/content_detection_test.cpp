#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ocr/image/image_decode.hpp"
#include "ocr/ppocr/ppocr_detect.hpp"
#include "ocr/ppocr/rapid_ocr.hpp"
#include "ocr_test_support.hpp"
#include "text_image.hpp"

namespace ql {
namespace {
using test::Rgb;

std::string spaces_removed(std::string text) {
  std::erase(text, ' ');
  return text;
}

TEST(ContentRect, FlatImagesAndSmoothGradientsAreSeenWhole) {
  const cv::Mat flat(600, 800, CV_8UC3, cv::Scalar(40, 42, 46));
  EXPECT_EQ(ocr::content_rect(flat), cv::Rect(0, 0, 800, 600));

  cv::Mat gradient(600, 800, CV_8UC3);
  for (int x = 0; x < gradient.cols; ++x) {
    gradient.col(x).setTo(cv::Scalar(x * 255 / 799, 128, 255 - x * 255 / 799));
  }
  EXPECT_EQ(ocr::content_rect(gradient), cv::Rect(0, 0, 800, 600));
}

TEST(ContentRect, AMarkGivesItsNeighbourhoodAndContentEverywhereTheWholeImage) {
  cv::Mat screen(1080, 1920, CV_8UC3, cv::Scalar(250, 250, 250));
  cv::rectangle(screen, cv::Rect(300, 200, 400, 30), cv::Scalar(20, 20, 20), cv::FILLED);
  // The pixels just before the mark differ from their neighbours too: columns 299 to 699 and
  // rows 199 to 229, then 64 pixels of margin and the neighbour of the last.
  EXPECT_EQ(ocr::content_rect(screen), cv::Rect(299 - 64, 199 - 64, 401 + 129, 31 + 129));

  // Large images are looked at in strips of rows: a mark across a strip's end counts whole.
  cv::Mat tall(1080, 1920, CV_8UC3, cv::Scalar(250, 250, 250));
  cv::rectangle(tall, cv::Rect(300, 250, 400, 16), cv::Scalar(20, 20, 20), cv::FILLED);
  EXPECT_EQ(ocr::content_rect(tall), cv::Rect(299 - 64, 249 - 64, 401 + 129, 17 + 129));

  cv::rectangle(screen, cv::Rect(4, 4, 10, 10), cv::Scalar(20, 20, 20), cv::FILLED);
  cv::rectangle(screen, cv::Rect(1900, 1060, 10, 10), cv::Scalar(20, 20, 20), cv::FILLED);
  EXPECT_EQ(ocr::content_rect(screen), cv::Rect(0, 0, 1920, 1080));

  // Noise of more than the tolerance, as a photo or a dithered wallpaper has, is content.
  cv::Mat noisy(400, 600, CV_8UC3);
  cv::randu(noisy, cv::Scalar::all(0), cv::Scalar::all(255));
  EXPECT_EQ(ocr::content_rect(noisy), cv::Rect(0, 0, 600, 400));
}

struct LayoutCase {
  const char* name;
  int width, height;
  Rgb background, colour;
  std::vector<test::TextRun> runs;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class ContentDetection : public ::testing::TestWithParam<LayoutCase> {};

// Detection on the content alone finds the lines the whole image gives, read alike, their
// corners within a few pixels. Not to the pixel: the model weighs each feature map by its
// mean over the whole input, which the flat area left out shifts a little. A space the
// model reads beside Chinese text may come and go with the box.
TEST_P(ContentDetection, FindsWhatTheWholeImageGives) {
  const LayoutCase& c = GetParam();
  std::vector<test::TextRun> runs = c.runs;
  for (auto& run : runs) run.colour = c.colour;
  const auto image = test::render_runs(c.width, c.height, c.background, runs);
  const auto rgb = ocr::decode_image_rgb(image.png);
  ASSERT_TRUE(rgb) << rgb.error().message;
  ASSERT_LT(ocr::content_rect(rgb.value()).area(), c.width * c.height) << "nothing to leave out";

  const auto read_with = [&](bool crop) {
    ocr::PipelineParams params;
    params.detection.crop_to_content = crop;
    std::vector<ocr::OcrTextBox> boxes;
    test::shared_engine_cell().get()->with_pipeline([&](const ocr::PpocrPipeline& pipeline) {
      auto read = pipeline.run(rgb.value(), params);
      if (read) boxes = std::move(read).value();
      return read.ok();
    });
    std::stable_sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) {
      return ocr_box_sort_key(a.points) < ocr_box_sort_key(b.points);
    });
    return boxes;
  };
  const auto whole = read_with(false);
  const auto part = read_with(true);
  ASSERT_EQ(whole.size(), runs.size());
  ASSERT_EQ(part.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(spaces_removed(part[i].text), spaces_removed(whole[i].text)) << i;
    EXPECT_EQ(spaces_removed(whole[i].text), spaces_removed(runs[i].text)) << i;
    ASSERT_EQ(part[i].points.size(), whole[i].points.size()) << i;
    for (std::size_t k = 0; k < whole[i].points.size(); ++k) {
      EXPECT_NEAR(part[i].points[k].x, whole[i].points[k].x, 6.0) << i << " corner " << k;
      EXPECT_NEAR(part[i].points[k].y, whole[i].points[k].y, 6.0) << i << " corner " << k;
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Screens, ContentDetection,
    ::testing::Values(
        LayoutCase{"light_top_left", 1920, 1080, {250, 250, 250}, {30, 30, 30},
                   {{"Enable dark mode", 24, 20, 15}, {"Time out after 30 s", 24, 52, 15},
                    {"网络连接失败，请检查代理设置", 24, 84, 15}}},
        LayoutCase{"dark_bottom_right_headline", 1920, 1080, {35, 38, 41}, {239, 240, 241},
                   {{"Settings", 1500, 880, 48}, {"Check for updates automatically", 1500, 960, 16},
                    {"已保存 Saved", 1500, 1000, 16}}},
        LayoutCase{"scaled_down_middle", 2560, 1440, {255, 255, 255}, {20, 20, 20},
                   {{"Download completed: report_2024.pdf", 1000, 600, 22},
                    {"Upload failed, retry in 10 seconds", 1000, 660, 22}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace ql
