// The system OCR's line pass: real Tesseract on rendered text, and the box arithmetic on
// made-up engine lines.
#include "ocr/tesseract/tesseract_lines.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/temp_dir.hpp"
#include "text_image.hpp"

namespace ql {
namespace {

// The engine may put spaces between Chinese characters, so a test can compare such text with the
// spaces taken out. Working byte by byte is enough for UTF-8: no byte of a multi-byte character
// equals ' '. Other blanks, such as a newline, stay.
std::string without_spaces(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

TesseractSetup chinese_and_english_setup() {
  TesseractSetup setup = tesseract_setup(Environment::of_process());
  // One entry, not two: the plus sign is Tesseract's way to load both languages into one engine,
  // so Latin and Chinese lines of the same picture are read together.
  setup.preferred = {"chi_sim+eng"};
  return setup;
}

TEST(TesseractLines, EachLineIsBoxedWhereItsInkIs) {
  const test::TextImage image = test::render_runs(640, 260, {250, 250, 250},
                                                  {{"Quick brown fox", 30, 20, 28},
                                                   {"中文识别", 300, 100, 30},
                                                   {"Third line 42", 60, 180, 26, {30, 30, 120}}});
  auto read = tesseract_ocr_lines(ocr::decode_image(image.png), chinese_and_english_setup());
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->width, 640u);
  EXPECT_EQ(read->height, 260u);
  ASSERT_EQ(read->lines.size(), 3u);
  EXPECT_EQ(read->lines[0].text, "Quick brown fox");
  EXPECT_EQ(without_spaces(read->lines[1].text), "中文识别");
  EXPECT_EQ(read->lines[2].text, "Third line 42");
  for (std::size_t i = 0; i < 3; ++i) {
    // Pairing by index works because the runs were given from top to bottom (y 20, 100, 180), the
    // order expected of the lines read.
    const test::TextBox& ink = image.boxes[i];
    const OcrLineBox& box = read->lines[i];
    SCOPED_TRACE(box.text);
    EXPECT_NEAR(static_cast<int>(box.x), ink.x, 4);
    EXPECT_NEAR(static_cast<int>(box.y), ink.y, 4);
    // The far edges are compared instead of width and height, so every side of the box must lie
    // within 4 pixels of the ink.
    EXPECT_NEAR(static_cast<int>(box.x + box.width), ink.x + ink.width, 4);
    EXPECT_NEAR(static_cast<int>(box.y + box.height), ink.y + ink.height, 4);
  }
}

// Seen through the variant reader's white border, a flat picture's edges read as "| |".
TEST(TesseractLines, AFlatPictureHasNoLines) {
  for (const test::Rgb colour : {test::Rgb{0, 0, 0}, test::Rgb{255, 255, 255},
                                 test::Rgb{40, 44, 52}, test::Rgb{128, 128, 128}}) {
    const auto image = test::render_runs(300, 200, colour, {});
    auto read = tesseract_ocr_lines(ocr::decode_image(image.png), chinese_and_english_setup());
    ASSERT_TRUE(read) << read.error().message;
    // The streamed part is evaluated only when the expectation fails, that is, when there is a
    // line; front() on an empty list would be undefined.
    EXPECT_TRUE(read->lines.empty()) << int(colour.r) << "," << int(colour.g) << ","
                                     << int(colour.b) << ": " << read->lines.front().text;
    EXPECT_EQ(read->width, 300u);
  }
}

TEST(TesseractLines, FailuresKeepTheirTexts) {
  auto garbage = tesseract_ocr_lines(ocr::decode_image("garbage"), chinese_and_english_setup());
  ASSERT_FALSE(garbage);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(garbage.error().message.rfind("图片解码失败：", 0), 0u) << garbage.error().message;

  test::TempDir empty;
  const auto image = test::render_lines({"text"}, 20);
  // Two different failures: here the language folder does not exist, while in the next read it
  // exists but holds no data for "eng".
  auto no_folder =
      tesseract_ocr_lines(ocr::decode_image(image.png), {empty.path() / "absent", {"eng"}});
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().message, "系统未安装 OCR 语言包");
  auto no_data = tesseract_ocr_lines(ocr::decode_image(image.png), {empty.path(), {"eng"}});
  ASSERT_FALSE(no_data);
  EXPECT_EQ(no_data.error().message, "系统未安装可用的 OCR 语言包（设置→时间和语言→语音）");
}

TEST(TesseractLines, TruncationSaturates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Casting a NaN or an out-of-range float to an integer is undefined in C++, so these inputs need
  // an answer of their own. Near the top, floats are 256 apart: 4294967040 is the last one that
  // fits, and the next, 4294967296, becomes the largest 32-bit value.
  const struct {
    float in;
    std::uint32_t out;
  } cases[] = {{0.0f, 0},
               {12.9f, 12},
               {-0.5f, 0},
               {-3e9f, 0},
               {nan, 0},
               {4294967040.0f, 4294967040u},
               {4294967296.0f, 4294967295u},
               {inf, 4294967295u},
               {-inf, 0}};
  for (const auto& c : cases) EXPECT_EQ(truncate_to_u32(c.in), c.out) << c.in;
}

TEST(TesseractLines, BoxesFromWordBoxes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    TesseractLine line;
    OcrLineBox box;  // text "t" unless the line is dropped
  };
  // The image is 200 x 100. In the first case the words span x 10 to 70.7 and y 18.2 to 33.2, so
  // width 60.7 is cut to 60 and height is 15. In the NaN case x comes from the second word alone
  // and the bottom from the first: 20 to 30 and 5 to 15. Limits do not depend on each other: a
  // width of 300 becomes 200 even though x is 190, and a corner moved from -8 to 0 keeps its width
  // of 20.
  const Case cases[] = {
      {"union of the words",
       {"t", {{10, 20, 30, 10}, {50.7f, 18.2f, 20, 15}}},
       {"t", 10, 18, 60, 15}},
      {"no words: the whole image", {" t ", {}}, {"t", 0, 0, 200, 100}},
      {"an empty union: the whole image", {"t", {{40, 40, 0, 0}}}, {"t", 0, 0, 200, 100}},
      {"a NaN leaves the running value",
       {"t", {{nan, 5, 10, 10}, {20, 6, 10, nan}}},
       {"t", 20, 5, 10, 10}},
      {"negative corner to 0", {"t", {{-8, -3, 20, 10}}}, {"t", 0, 0, 20, 10}},
      {"each value limited on its own", {"t", {{190, 95, 300, 50}}}, {"t", 190, 95, 200, 50}},
      {"below one pixel raised to 1", {"t", {{5, 5, 0.5f, 0.25f}}}, {"t", 5, 5, 1, 1}},
  };
  for (const Case& c : cases) {
    const OcrLines out = line_boxes({c.line}, 200, 100);
    ASSERT_EQ(out.lines.size(), 1u) << c.name;
    const OcrLineBox& b = out.lines[0];
    EXPECT_EQ(b.text, c.box.text) << c.name;
    EXPECT_EQ((std::vector<std::uint32_t>{b.x, b.y, b.width, b.height}),
              (std::vector<std::uint32_t>{c.box.x, c.box.y, c.box.width, c.box.height}))
        << c.name;
  }
}

TEST(TesseractLines, BlankLinesAreDroppedAndOrderKept) {
  // The ideographic space counts as blank too, and its line is dropped although a line without
  // words would otherwise get the whole image as its box. Kept text loses its trailing newline.
  const OcrLines out = line_boxes({{"Hello", {{1, 1, 5, 5}}},
                                   {"  ", {{1, 10, 5, 5}}},
                                   {"\u3000", {}},
                                   {"World\n", {{1, 20, 5, 5}}}},
                                  50, 40);
  ASSERT_EQ(out.lines.size(), 2u);
  EXPECT_EQ(out.lines[0].text, "Hello");
  EXPECT_EQ(out.lines[1].text, "World");
  // The y of the fourth input line shows that a box stays with its own text after the lines
  // between were dropped.
  EXPECT_EQ(out.lines[1].y, 20u);
  EXPECT_EQ(out.width, 50u);
  EXPECT_EQ(out.height, 40u);
}

}  // namespace
}  // namespace ql
