// The engine runs copies of the downloaded models that were graph-simplified (folded
// scale/shift, one HardSwish operator) and then laid out by the runtime for this processor
// (blocked-channel convolutions); the downloaded models stay the reference they must agree
// with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "ocr/image/image_decode.hpp"
#include "ocr/ppocr/ort_model.hpp"
#include "ocr/ppocr/rapid_ocr.hpp"
#include "ocr_test_support.hpp"
#include "support/temp_dir.hpp"
#include "text_image.hpp"

namespace ql {
namespace {
namespace fs = std::filesystem;

fs::path original_folder() {
  const fs::path folder = test::model_folder() / "original";
  if (!fs::exists(folder / "rec.onnx"))
    throw std::runtime_error(folder.string() + " not found: run tools/install-ocr-resources.sh");
  return folder;
}

// The rendered lines at the given size as a 1 x 3 x height x width tensor in [-1, 1].
std::vector<float> planes_of(const test::TextImage& image, int width, int height) {
  const auto rgb = ocr::decode_image_rgb(image.png);
  if (!rgb) throw std::runtime_error("fixture does not decode");
  cv::Mat sized;
  cv::resize(rgb.value(), sized, cv::Size(width, height), 0, 0, cv::INTER_AREA);
  std::vector<float> planes(static_cast<std::size_t>(3 * width * height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto& pixel = sized.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c) {
        planes[(static_cast<std::size_t>(c) * height + y) * width + x] = pixel[c] / 127.5f - 1.0f;
      }
    }
  }
  return planes;
}

struct ModelCase {
  const char* file;
  int width, height;
  float tolerance;  // largest difference allowed in any output value
};

void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.file;
}

class SimplifiedModel : public ::testing::TestWithParam<ModelCase> {};

// The same weights give the same outputs up to the rounding the folding and the blocked
// sums change; a wrong fold (a scale on the wrong side of a padded convolution, a shift lost)
// or a copy laid out for another processor's blocks moves them far more.
TEST_P(SimplifiedModel, GivesTheOriginalsOutputs) {
  const ModelCase& c = GetParam();
  test::shared_engine_cell();  // commits the environment
  auto environment =
      ort::commit_environment((test::model_folder() / kOrtLibraryName).string(), "quorlin-ocr");
  ASSERT_TRUE(environment) << environment.error().message;
  auto original = ort::Model::open(environment.value(), (original_folder() / c.file).string(), {});
  auto simplified =
      ort::Model::open(environment.value(), (test::model_folder() / c.file).string(), {});
  ASSERT_TRUE(original) << original.error().message;
  ASSERT_TRUE(simplified) << simplified.error().message;

  const auto image = test::render_lines({"设置 Settings 2024", "下载完成"}, 22);
  const std::vector<float> input = planes_of(image, c.width, c.height);
  const std::vector<std::int64_t> shape = {1, 3, c.height, c.width};
  auto expected = original->run(input, shape);
  auto actual = simplified->run(input, shape);
  ASSERT_TRUE(expected) << expected.error().message;
  ASSERT_TRUE(actual) << actual.error().message;
  ASSERT_EQ(actual->shape(), expected->shape());
  float largest = 0.0f, spread = 0.0f;
  for (std::size_t i = 0; i < expected->data().size(); ++i) {
    largest = std::max(largest, std::abs(actual->data()[i] - expected->data()[i]));
    spread = std::max(spread, std::abs(expected->data()[i]));
  }
  EXPECT_LE(largest, c.tolerance);
  EXPECT_GT(spread, 0.1f);  // the input reached the output
}

INSTANTIATE_TEST_SUITE_P(Downloaded, SimplifiedModel,
                         ::testing::Values(ModelCase{"det.onnx", 320, 96, 1e-4f},
                                           ModelCase{"cls.onnx", 192, 48, 1e-4f},
                                           ModelCase{"rec.onnx", 320, 48, 1e-4f}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

// An engine folder that runs the downloaded models under the engine's names.
fs::path original_engine_folder(const fs::path& root) {
  const fs::path folder = root / "ocr";
  fs::create_directories(folder);
  for (const char* model : {"det.onnx", "cls.onnx", "rec.onnx"}) {
    fs::create_symlink(original_folder() / model, folder / model);
  }
  for (const char* file : {"ppocr_keys_v1.txt", kOrtLibraryName}) {
    fs::create_symlink(test::model_folder() / file, folder / file);
  }
  return folder;
}

// What the user sees must not change: the same text, spaces and boxes for every fixture.
TEST(SimplifiedModels, ReadTheFixturesAsTheOriginalsDo) {
  test::TempDir dir;
  auto created = create_local_engine_in(original_engine_folder(dir.path()));
  ASSERT_TRUE(created) << created.error().message;
  OcrEngineCell original;
  original.store(created.value());

  const std::vector<test::TextImage> fixtures = {
      test::render_lines({"今天天气很好", "我们一起去公园散步"}, 24),
      test::render_lines({"Open the settings page", "Save changes"}, 14),
      test::render_lines({"深色主题 Dark mode", "通知设置"}, 20, {230, 230, 230}, {32, 33, 36}),
      test::render_lines({"灰色的提示文字", "Hint text"}, 16, {150, 150, 150}, {235, 235, 235}),
      test::render_lines(
          {"Press Ctrl+Shift+P to open the command palette",
           "最近修改 Last edited on 2024-12-31 23:59", "共 42 个文件 Total 42 files, 3.5 MB",
           "Saved to /home/user/Documents at 10:05"},
          15, {20, 20, 20}, {255, 255, 255}, 24, "DejaVu Sans"),
  };
  for (const auto& image : fixtures) {
    auto expected = rapid_ocr_recognize(original, std::nullopt, image.png);
    auto actual = test::recognise(image.png);
    ASSERT_TRUE(expected) << expected.error().message;
    ASSERT_TRUE(actual) << actual.error().message;
    SCOPED_TRACE(expected->fullText);
    EXPECT_FALSE(expected->fullText.empty());
    EXPECT_EQ(actual->fullText, expected->fullText);
    ASSERT_EQ(actual->blocks.size(), expected->blocks.size());
    for (std::size_t i = 0; i < expected->blocks.size(); ++i) {
      const OcrBlock& a = actual->blocks[i];
      const OcrBlock& e = expected->blocks[i];
      EXPECT_EQ((std::vector<std::uint32_t>{a.x, a.y, a.width, a.height}),
                (std::vector<std::uint32_t>{e.x, e.y, e.width, e.height}));
      EXPECT_NEAR(a.score, e.score, 1e-3f);
    }
  }
}

}  // namespace
}  // namespace ql
