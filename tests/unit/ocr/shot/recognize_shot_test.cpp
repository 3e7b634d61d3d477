// The screenshot's recognition chain: which recogniser's answer comes back, what is logged,
// who runs; and the chain on real Tesseract when the local engine is missing.
#include "ocr/shot/recognize_shot.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "core/base64.hpp"
#include "ocr/module/module_engines.hpp"
#include "ocr/shot/ocr_detail_json.hpp"
#include "ocr/tesseract/tesseract_fallback.hpp"
#include "ocr/tesseract/tesseract_lines.hpp"
#include "ocr_test_support.hpp"
#include "text_image.hpp"

namespace ql::shot {
namespace {

// Stands in for the local engine's answer. fullText is joined from the block texts with a newline
// between them, so the chain's fullText can be compared with it. The 120 x 40 size is fixed and
// has nothing to do with the picture handed to recognize_shot.
OcrDetail local_detail(std::vector<OcrBlock> blocks) {
  OcrDetail detail;
  for (const OcrBlock& b : blocks)
    detail.fullText += (detail.fullText.empty() ? "" : "\n") + b.text;
  // Moved only after the loop above has read the texts.
  detail.blocks = std::move(blocks);
  detail.imgW = 120;
  detail.imgH = 40;
  return detail;
}

// Serves twice: as the live counters the fake engines increment, and as the expected counts of a
// table row, in the order lines, fallback.
struct Calls {
  int lines = 0, fallback = 0;
};

// The three answers are captured by value, so one engine set can be called repeatedly; calls is
// captured by reference and must outlive the returned engines.
OcrEngines answering(Result<OcrDetail> local, Result<OcrLines> lines, Result<std::string> text,
                     Calls& calls) {
  // The engines' own decoding, so that the sizes are read from the bytes.
  OcrEngines engines = module_ocr_engines(ocr_setup(Environment::of_process()));
  // Not counted: the log line and the other two counters already show how its answer was taken.
  engines.local = [local](const OcrImage&, Lane) { return local; };
  engines.fallback = [text, &calls](const OcrImage&) {
    ++calls.fallback;
    return text;
  };
  engines.lines = [lines, &calls](const OcrImage&) {
    ++calls.lines;
    return lines;
  };
  return engines;
}

// Fields are text, x, y, width, height, so the first line is expected back as "Hello@2,3,50,12".
// kNoLines is a success that found nothing, which the chain treats differently from a failed pass
// when it picks the final answer.
const OcrLines kTwoLines{120, 40, {{"Hello", 2, 3, 50, 12}, {"world", 4, 20, 60, 14}}};
const OcrLines kNoLines{120, 40, {}};

TEST(RecognizeShot, TheFirstRecogniserWithBlocksAnswers) {
  const std::string png = test::render_lines({"x"}, 20, {}, {255, 255, 255}, 10).png;
  const std::string address = "data:image/png;base64," + base64_encode(png);
  const std::string no_blocks_log = "rapidocr detail 无文字块 → 回退 WinOCR";
  const std::string failed_log = "rapidocr detail 失败 → 回退 WinOCR: models missing";
  struct Case {
    const char* name;
    Result<OcrDetail> local;
    Result<OcrLines> lines;
    Result<std::string> text;
    // nullopt means that no line starting with "rapidocr" may be logged.
    std::optional<std::string> log;
    // {1, 0} says the line pass answered and the fallback did not run; {0, 0} says the local
    // blocks were enough.
    Calls calls;
    // What comes back: an error text, or the blocks as "text@x,y,w,h/score".
    std::string error;
    std::vector<std::string> blocks;
    std::string full_text;
  };
  // The last three rows differ only in what failed. One pass that succeeded with nothing is enough
  // to give an empty detail; an error comes back only when all three failed, and it is the line
  // pass's, not "models missing" or "other".
  const Case cases[] = {
      {"local engine's own blocks",
       local_detail({{"本地", 5, 6, 7, 8, 0.93f}}),
       kTwoLines,
       std::string("t"),
       std::nullopt,
       {0, 0},
       "",
       {"本地@5,6,7,8/0.93"},
       "本地"},
      {"engine missing: the line pass",
       fail("models missing"),
       kTwoLines,
       std::string("t"),
       failed_log,
       {1, 0},
       "",
       {"Hello@2,3,50,12/1.0", "world@4,20,60,14/1.0"},
       "Hello\nworld"},
      {"no blocks anywhere but the variants' text",
       local_detail({}),
       kNoLines,
       std::string(" abc \n"),
       no_blocks_log,
       {1, 1},
       "",
       {"abc@0,0,W,H/0.8"},
       "abc"},
      {"the line pass failing does not stop the variants",
       fail("models missing"),
       fail("系统未安装 OCR 语言包"),
       std::string("abc"),
       failed_log,
       {1, 1},
       "",
       {"abc@0,0,W,H/0.8"},
       "abc"},
      {"nothing read, the engine worked: its empty detail",
       local_detail({}),
       kNoLines,
       std::string("  "),
       no_blocks_log,
       {1, 1},
       "",
       {},
       ""},
      {"nothing read, the line pass worked: its empty detail",
       fail("models missing"),
       kNoLines,
       fail("系统未安装 OCR 语言包"),
       failed_log,
       {1, 1},
       "",
       {},
       ""},
      {"every pass failed: the line pass's error",
       fail("models missing"),
       fail("系统未安装 OCR 语言包"),
       fail("other"),
       failed_log,
       {1, 1},
       "系统未安装 OCR 语言包",
       {},
       ""},
  };
  // The size of the rendered picture depends on its text, so it is read back by decoding. The
  // block made from fallback text must have this size, not the 120 x 40 of the fakes.
  const auto [width, height] = [&] {
    const auto image = ocr::decode_image(png);
    return std::pair{image.rgb->cols, image.rgb->rows};
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calls calls;
    // Created before the call so that it sees what the chain logs, and anew for each row so that
    // no earlier row's lines are counted.
    test::LogWatch log;
    auto detail = recognize_shot(png, answering(c.local, c.lines, c.text, calls));
    EXPECT_EQ(calls.lines, c.calls.lines);
    EXPECT_EQ(calls.fallback, c.calls.fallback);
    std::vector<std::string> logged;
    for (const std::string& line : log.lines())
      if (line.rfind("rapidocr", 0) == 0) logged.push_back(line);
    EXPECT_EQ(logged, c.log ? std::vector<std::string>{*c.log} : std::vector<std::string>{});
    if (!c.error.empty()) {
      ASSERT_FALSE(detail);
      EXPECT_EQ(detail.error().message, c.error);
      // An error carries no detail, so the checks below would have nothing to read.
      continue;
    }
    ASSERT_TRUE(detail) << detail.error().message;
    std::vector<std::string> blocks;
    for (const OcrBlock& b : detail->blocks) {
      // A block as large as the picture is written "W,H", which keeps the measured size out of the
      // table; the other blocks print their own numbers.
      const bool whole = b.width == static_cast<std::uint32_t>(width) &&
                         b.height == static_cast<std::uint32_t>(height);
      // The score goes through the JSON writer to get its short form: 0.93f gives "0.93", where
      // std::to_string would give "0.930000".
      const ordered_json score = ocr_detail_to_json({"", {b}, 1, 1, "", ""})["blocks"][0]["score"];
      blocks.push_back(b.text + "@" + std::to_string(b.x) + "," + std::to_string(b.y) + "," +
                       (whole ? "W,H" : std::to_string(b.width) + "," + std::to_string(b.height)) +
                       "/" + score.dump());
    }
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(detail->fullText, c.full_text);
    // The fakes set no imageB64, so this address comes from the chain itself and holds the very
    // bytes passed in.
    EXPECT_EQ(detail->imageB64, address);
    EXPECT_EQ(detail->shotMode, "image");
  }
}

// With no decoded picture there is no size to take, so the block built from the fallback text gets
// the fixed 400 x 300, and imgW follows it.
TEST(RecognizeShot, UndecodableBytesGiveTheWholeImageBlockA400By300Box) {
  Calls calls;
  auto detail = recognize_shot(
      "not a png", answering(fail("decoder"), fail("图片解码失败：x"), std::string("abc"), calls));
  ASSERT_TRUE(detail);
  ASSERT_EQ(detail->blocks.size(), 1u);
  EXPECT_EQ(detail->blocks[0].width, 400u);
  EXPECT_EQ(detail->blocks[0].height, 300u);
  EXPECT_EQ(detail->imgW, 400u);
}

// Without models the screenshot still gets one box per line, which the card draws over.
TEST(RecognizeShot, WithoutTheLocalEngineTesseractsLinesComeBackInOrder) {
  const test::TextImage image = test::render_runs(
      520, 200, {255, 255, 255}, {{"First line here", 20, 16, 26}, {"第二行文字", 200, 110, 28}});
  TesseractSetup setup = tesseract_setup(Environment::of_process());
  // Fixed here so that the languages do not depend on the locale of the machine running the test.
  setup.preferred = {"chi_sim+eng"};
  int fallback_calls = 0;
  OcrEngines engines = module_ocr_engines(ocr_setup(Environment::of_process()));
  engines.local = [](const OcrImage&, Lane) -> Result<OcrDetail> { return fail("models missing"); };
  // A real recogniser, but counted: zero calls afterwards proves that the line pass gave the
  // answer.
  engines.fallback = [&](const OcrImage& image) {
    ++fallback_calls;
    return tesseract_fallback_recognize(decoded_image(image), setup);
  };
  engines.lines = [&](const OcrImage& image) {
    return tesseract_ocr_lines(decoded_image(image), setup);
  };
  auto detail = recognize_shot(image.png, engines);
  ASSERT_TRUE(detail) << detail.error().message;
  EXPECT_EQ(fallback_calls, 0);
  ASSERT_EQ(detail->blocks.size(), 2u);
  EXPECT_EQ(detail->blocks[0].text, "First line here");
  EXPECT_EQ(detail->imgW, 520u);
  EXPECT_EQ(detail->imgH, 200u);
  for (std::size_t i = 0; i < 2; ++i) {
    const OcrBlock& b = detail->blocks[i];
    const test::TextBox& ink = image.boxes[i];
    // Around the ink, give or take half a glyph: the engine's boxes are cell-sized.
    const int slack = 14;
    // Two limits hold each edge. The box may cut at most 4 pixels into the ink and reach at most
    // 14 beyond it: for ink starting at x 20, b.x must lie between 6 and 24.
    EXPECT_LE(static_cast<int>(b.x), ink.x + 4) << i;
    EXPECT_LE(static_cast<int>(b.y), ink.y + 4) << i;
    EXPECT_GE(static_cast<int>(b.x + b.width), ink.x + ink.width - 4) << i;
    EXPECT_GE(static_cast<int>(b.y + b.height), ink.y + ink.height - 4) << i;
    EXPECT_GE(static_cast<int>(b.x), ink.x - slack) << i;
    EXPECT_GE(static_cast<int>(b.y), ink.y - slack) << i;
    EXPECT_LE(static_cast<int>(b.x + b.width), ink.x + ink.width + slack) << i;
    EXPECT_LE(static_cast<int>(b.y + b.height), ink.y + ink.height + slack) << i;
    // The line pass brings no confidence of its own into the detail; its blocks carry the full
    // score.
    EXPECT_EQ(b.score, 1.0f);
  }
  const ordered_json json = ocr_detail_to_json(*detail);
  EXPECT_EQ(json["blocks"][1]["score"].dump(), "1.0");
  EXPECT_EQ(json["fullText"], detail->blocks[0].text + "\n" + detail->blocks[1].text);
}

}  // namespace
}  // namespace ql::shot
