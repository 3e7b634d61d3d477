#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>
#include <optional>

#include <leptonica/allheaders.h>

#include "core/base64.hpp"
#include "core/utf8.hpp"
#include "ocr/image/image_decode.hpp"
#include "ocr/ppocr/ort_model.hpp"
#include "ocr/ppocr/rapid_ocr.hpp"
#include "ocr_test_support.hpp"
#include "support/temp_dir.hpp"
#include "text_image.hpp"
#include "ui_screen.hpp"
#include "written_images.hpp"

namespace ql {
namespace {
namespace fs = std::filesystem;
using test::Rgb;

std::string without_spaces(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

struct RenderCase {
  const char* name;
  std::vector<std::string> lines;
  int font_px;
  Rgb colour;
  Rgb background;
};

void PrintTo(const RenderCase& c, std::ostream* os) {
  *os << c.name;
}

class LocalEngineText : public ::testing::TestWithParam<RenderCase> {};

// The text comes back line by line in order, each block over the line it read. The model
// does not reliably keep the blanks between Latin words, so texts compare without them.
TEST_P(LocalEngineText, ReadsRenderedLinesInOrder) {
  const RenderCase& c = GetParam();
  const auto image = test::render_lines(c.lines, c.font_px, c.colour, c.background);
  auto detail = test::recognise(image.png);
  ASSERT_TRUE(detail) << detail.error().message;

  std::string expected;
  for (const auto& line : c.lines) expected += (expected.empty() ? "" : "\n") + line;
  EXPECT_EQ(without_spaces(detail->fullText), without_spaces(expected));
  ASSERT_EQ(detail->blocks.size(), c.lines.size());
  EXPECT_EQ(detail->imgW, static_cast<std::uint32_t>(image.width));
  EXPECT_EQ(detail->imgH, static_cast<std::uint32_t>(image.height));
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    const OcrBlock& block = detail->blocks[i];
    const test::TextBox& ink = image.boxes[i];
    SCOPED_TRACE(block.text);
    EXPECT_GE(block.score, 0.45f);
    // The block covers the ink of its line, give or take a few pixels, and no other line.
    const int slack = c.font_px / 2 + 4;
    EXPECT_LE(static_cast<int>(block.x), ink.x + slack);
    EXPECT_LE(static_cast<int>(block.y), ink.y + slack);
    EXPECT_GE(static_cast<int>(block.x + block.width), ink.x + ink.width - slack);
    EXPECT_GE(static_cast<int>(block.y + block.height), ink.y + ink.height - slack);
    EXPECT_LE(static_cast<int>(block.height), ink.height + 2 * slack);
    EXPECT_LE(block.x + block.width, detail->imgW);
    EXPECT_LE(block.y + block.height, detail->imgH);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rendered, LocalEngineText,
    ::testing::Values(
        RenderCase{
            "chinese", {"今天天气很好", "我们一起去公园散步"}, 24, {0, 0, 0}, {255, 255, 255}},
        RenderCase{"english_small",
                   {"Open the settings page", "Save changes"},
                   14,
                   {0, 0, 0},
                   {255, 255, 255}},
        RenderCase{
            "mixed_large", {"下载 Download 完成", "版本 2.0.1"}, 36, {20, 20, 20}, {250, 250, 250}},
        RenderCase{
            "dark_theme", {"深色主题 Dark mode", "通知设置"}, 20, {230, 230, 230}, {32, 33, 36}},
        RenderCase{
            "low_contrast", {"灰色的提示文字", "Hint text"}, 16, {150, 150, 150}, {235, 235, 235}}),
    [](const auto& info) { return std::string(info.param.name); });

// The text with full-width forms of ASCII ("，", "：") as their ASCII characters.
std::string ascii_forms(const std::string& text) {
  std::vector<char32_t> scalars = decode_utf8(text);
  for (char32_t& c : scalars) c = ascii_form(c);
  return encode_utf8(scalars);
}

struct SpacedCase {
  const char* name;
  const char* font;
  int font_px;
  std::string line;
  std::string words;  // the Latin words the reading must hold, spaces and all
  Rgb colour = {20, 20, 20};
  Rgb background = {255, 255, 255};
  int jpeg_quality = 0;  // read from a JPEG of this quality; 0: from the PNG
};

void PrintTo(const SpacedCase& c, std::ostream* os) {
  *os << c.name;
}

class LocalEngineSpaces : public ::testing::TestWithParam<SpacedCase> {};

// At screen sizes the model reads many word gaps as nothing ("PressCtrl+Shift+Ptoopen");
// the reading keeps the words of a UI line apart, in Latin text mixed with Chinese, around
// digits, dates, times and key names. The model reads some commas as full-width ones;
// which comma it is is not what this checks.
TEST_P(LocalEngineSpaces, KeepsTheSpacesBetweenLatinWords) {
  const SpacedCase& c = GetParam();
  const auto image = test::render_lines({c.line}, c.font_px, c.colour, c.background, 24, c.font);
  auto detail = test::recognise(
      c.jpeg_quality == 0
          ? image.png
          : test::convert_pngs({image.png}, "JPEG", {"-quality", std::to_string(c.jpeg_quality)}));
  ASSERT_TRUE(detail) << detail.error().message;
  const std::string read = ascii_forms(detail->fullText);
  EXPECT_NE(read.find(c.words), std::string::npos) << read;
  EXPECT_EQ(read.find("  "), std::string::npos) << read;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rendered, LocalEngineSpaces,
    ::testing::Values(
        SpacedCase{"key_names", "DejaVu Sans", 15,
                   "Press Ctrl+Shift+P to open the command palette",
                   "Press Ctrl+Shift+P to open the command palette"},
        SpacedCase{"date_and_time", "Noto Sans CJK SC", 16,
                   "最近修改 Last edited on 2024-12-31 23:59", "Last edited on 2024-12-31 23:59"},
        SpacedCase{"punctuation", "DejaVu Sans", 17,
                   "排序方式 Sort by date, then by name", "Sort by date, then by name"},
        SpacedCase{"pangram", "Noto Sans CJK SC", 18,
                   "The quick brown fox jumps over the lazy dog",
                   "The quick brown fox jumps over the lazy dog"},
        SpacedCase{"numbers_and_units", "DejaVu Sans", 14,
                   "共 42 个文件 Total 42 files, 3.5 MB", "Total 42 files, 3.5 MB"},
        SpacedCase{"small_serif", "DejaVu Serif", 13,
                   "Open recent projects from the start page",
                   "Open recent projects from the start page"},
        SpacedCase{"dark_theme", "Noto Sans CJK SC", 15,
                   "深色模式 Switch to dark mode at 7 PM", "Switch to dark mode at 7 PM",
                   {225, 225, 225}, {32, 33, 36}},
        SpacedCase{"path_and_time", "DejaVu Serif", 12,
                   "Saved to /home/user/Documents at 10:05",
                   "Saved to /home/user/Documents at 10:05"},
        SpacedCase{"short_label_gnome", "Cantarell", 15, "Hide toolbar", "Hide toolbar"},
        SpacedCase{"unit_after_number_browser", "Liberation Sans", 16, "Stop after 20 s",
                   "Stop after 20 s"},
        SpacedCase{"two_words_gtk", "DejaVu Sans", 13, "Mute all", "Mute all"},
        SpacedCase{"size_in_mixed_line", "Noto Sans CJK SC", 14, "缓存 Cache limit 64 MB",
                   "Cache limit 64 MB"},
        SpacedCase{"percent_gnome", "Cantarell", 16, "Opacity 90 %", "Opacity 90 %"},
        // Screenshots passed on as JPEG: the model reads far fewer spaces there ("MBof16",
        // "retryin"), and the ringing narrows the gaps it leaves to the space rule.
        SpacedCase{"jpeg_unit_before_a_short_word", "Noto Sans CJK SC", 15,
                   "翻译结果将显示在这里 Memory usage: 512 MB of 16 GB",
                   "Memory usage: 512 MB of 16 GB", {30, 30, 30}, {250, 250, 250}, 75},
        SpacedCase{"jpeg_short_word_after_a_comma", "Noto Sans CJK SC", 18,
                   "数据已同步到云端，共256条记录 Upload failed, retry in 10 seconds",
                   "Upload failed, retry in 10 seconds", {30, 30, 30}, {250, 250, 250}, 75},
        SpacedCase{"jpeg_short_word_after_a_comma_21px", "Noto Sans CJK SC", 21,
                   "数据已同步到云端，共256条记录 Upload failed, retry in 10 seconds",
                   "Upload failed, retry in 10 seconds", {30, 30, 30}, {250, 250, 250}, 75},
        // A short word between numbers: the middles of output steps fall on 4-column steps,
        // which in a JPEG put the median pitch of this line a fifth above its letters'.
        SpacedCase{"jpeg_short_words_after_a_full_width_colon", "Noto Sans CJK SC", 14,
                   "请求失败：timed out after 30 s", "timed out after 30 s", {30, 30, 30},
                   {250, 250, 250}, 75},
        SpacedCase{"jpeg_short_words_after_a_full_width_colon_19px", "Noto Sans CJK SC", 19,
                   "请求失败：timed out after 30 s", "timed out after 30 s", {30, 30, 30},
                   {250, 250, 250}, 75},
        // Chinese sets a Latin word or a number with a space beside it or without one; the
        // reading keeps what the line has, where the model reads neither.
        SpacedCase{"space_between_scripts", "Noto Sans CJK SC", 16, "欢迎使用 Quorlin 翻译助手",
                   "欢迎使用 Quorlin 翻译助手"},
        SpacedCase{"no_space_between_scripts", "Noto Sans CJK SC", 16,
                   "文件已保存到Downloads目录", "文件已保存到Downloads目录"},
        SpacedCase{"space_between_scripts_dejavu", "DejaVu Sans", 14, "正在连接 Server 请稍候",
                   "正在连接 Server 请稍候"},
        SpacedCase{"number_between_spaces", "Noto Sans CJK SC", 18, "已完成 12 项任务",
                   "已完成 12 项任务"},
        SpacedCase{"jpeg_space_between_scripts", "Noto Sans CJK SC", 18, "请检查 Wi-Fi 设置",
                   "请检查 Wi-Fi 设置", {30, 30, 30}, {250, 250, 250}, 75}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct MarkedCase {
  std::string name;
  std::string font;
  int font_px;
  std::string line;
  std::string words;  // what the reading must hold as it is: full-width marks, no spaces
  int jpeg_quality = 0;
};

void PrintTo(const MarkedCase& c, std::ostream* os) {
  *os << c.name;
}

// Lines that set full-width commas and colons between Latin words, as Chinese text does, at
// every size from 14 to 22 px in the Simplified Chinese and the Japanese faces of Noto Sans
// CJK (the Japanese one sets the marks at the left of their cells, not in the middle): from
// the PNG, and at 16 and 20 px from a JPEG of quality 75 too.
std::vector<MarkedCase> full_width_mark_cases() {
  const struct {
    const char* name;
    const char* line;
    const char* words;
  } lines[] = {
      {"languages", "语言：Python，Java，C++", "Python，Java，C++"},
      {"email", "联系 Email：user@example.com", "联系 Email：user@example.com"},
      {"name_and_age", "Name：Alice，Age：30", "Name：Alice，Age：30"},
  };
  const struct {
    const char* name;
    const char* family;
  } faces[] = {{"sc", "Noto Sans CJK SC"}, {"jp", "Noto Sans CJK JP"}};
  std::vector<MarkedCase> cases;
  for (const auto& face : faces) {
    for (const auto& l : lines) {
      const std::string name = std::string(l.name) + "_" + face.name + "_";
      for (int px = 14; px <= 22; ++px)
        cases.push_back({name + std::to_string(px) + "px", face.family, px, l.line, l.words});
      for (int px : {16, 20}) {
        cases.push_back(
            {name + std::to_string(px) + "px_jpeg", face.family, px, l.line, l.words, 75});
      }
    }
  }
  return cases;
}

class LocalEngineFullWidthMarks : public ::testing::TestWithParam<MarkedCase> {};

// A full-width mark between Latin words stays full-width and gets no space beside it: its
// cell is as wide as a Chinese character, wider than a Latin mark and a space.
TEST_P(LocalEngineFullWidthMarks, KeepsTheMarksAsTheyAreSet) {
  const MarkedCase& c = GetParam();
  const auto image =
      test::render_lines({c.line}, c.font_px, {20, 20, 20}, {255, 255, 255}, 24, c.font);
  auto detail = test::recognise(
      c.jpeg_quality == 0
          ? image.png
          : test::convert_pngs({image.png}, "JPEG", {"-quality", std::to_string(c.jpeg_quality)}));
  ASSERT_TRUE(detail) << detail.error().message;
  EXPECT_NE(detail->fullText.find(c.words), std::string::npos) << detail->fullText;
}

INSTANTIATE_TEST_SUITE_P(Rendered, LocalEngineFullWidthMarks,
                         ::testing::ValuesIn(full_width_mark_cases()),
                         [](const auto& info) { return info.param.name; });

struct UiCase {
  const char* name;
  test::UiTheme theme;
};

void PrintTo(const UiCase& c, std::ostream* os) {
  *os << c.name;
}

test::UiTheme ui_theme(const char* font, int font_px, test::FontRendering rendering = {}) {
  test::UiTheme theme;
  theme.font = font;
  theme.font_px = font_px;
  theme.rendering = rendering;
  // Rows as close as compact lists set them, so that a line's crop reaches into its
  // neighbours'.
  theme.row_height = font_px * 4 / 3;
  theme.separators = false;
  return theme;
}

class LocalEngineUiScreen : public ::testing::TestWithParam<UiCase> {};

// Short labels, buttons and values with units as toolkits draw them, row under row: each
// cell comes back with the spaces between its words, whatever the font and its rendering.
TEST_P(LocalEngineUiScreen, KeepsTheSpacesOfShortCells) {
  using Look = test::UiCell::Look;
  const std::vector<test::UiRow> rows = {
      {{"Show grid", Look::selected}, {"Snap to 8 px"}, {"Undo all", Look::button}},
      {{"Lock ratio"}, {"Blur 3 px", Look::muted}, {"Pause 15 s", Look::field}},
      {{"Fade out in 2 s"}, {"Zoom to fit"}, {"Set as default", Look::button}},
      {{"Frame 24 of 96"}, {"Bit rate 320 kbps"}, {"Tint 40 %", Look::muted}},
  };
  const auto screen = test::ui_screen(GetParam().theme, rows, 1000, 120);
  auto detail = test::recognise(screen.image.png);
  ASSERT_TRUE(detail) << detail.error().message;
  const std::string read = ascii_forms(detail->fullText);
  for (const auto& row : rows) {
    for (const auto& cell : row) EXPECT_NE(read.find(cell.text), std::string::npos) << cell.text;
  }
  EXPECT_EQ(read.find("  "), std::string::npos) << read;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rendered, LocalEngineUiScreen,
    ::testing::Values(
        UiCase{"gtk_dejavu_13", ui_theme("DejaVu Sans", 13)},
        UiCase{"gnome_cantarell_15", ui_theme("Cantarell", 15)},
        UiCase{"browser_liberation_16",
               ui_theme("Liberation Sans", 16, {test::FontRendering::Antialias::grey,
                                                test::FontRendering::Hinting::slight, false})},
        UiCase{"qt_noto_14_subpixel",
               ui_theme("Noto Sans CJK SC", 14, {test::FontRendering::Antialias::subpixel,
                                                 test::FontRendering::Hinting::full, true})}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Runs handed to the model side by side each write only their own lines: the boxes and
// texts are those of one run at a time, in the same order.
TEST(LocalEngine, ConcurrentRecognitionRunsReadWhatOneRunAtATimeReads) {
  using Look = test::UiCell::Look;
  std::vector<test::UiRow> rows;
  for (int i = 0; i < 12; ++i) {
    rows.push_back({{"Row " + std::to_string(i) + " of 12"},
                    {"Cache 256 MB", Look::muted},
                    {i % 2 ? "Apply" : "Reset all", Look::button}});
  }
  const auto screen = test::ui_screen(ui_theme("DejaVu Sans", 13), rows, 900, 360);
  const auto rgb = ocr::decode_image_rgb(screen.image.png);
  ASSERT_TRUE(rgb) << rgb.error().message;
  const auto read_with = [&](std::size_t runs) {
    ocr::PipelineParams params;
    params.recognition.concurrent_runs = runs;
    std::vector<ocr::OcrTextBox> boxes;
    test::shared_engine_cell().get()->with_pipeline([&](const ocr::PpocrPipeline& pipeline) {
      auto read = pipeline.run(rgb.value(), params);
      if (read) boxes = std::move(read).value();
      return read.ok();
    });
    return boxes;
  };
  const auto alone = read_with(1);
  ASSERT_GE(alone.size(), 30u);
  for (const std::size_t runs : {2u, 4u}) {
    const auto together = read_with(runs);
    ASSERT_EQ(together.size(), alone.size()) << runs;
    for (std::size_t i = 0; i < alone.size(); ++i) {
      EXPECT_EQ(together[i].text, alone[i].text) << runs << " runs, box " << i;
      EXPECT_EQ(together[i].score, alone[i].score) << runs << " runs, box " << i;
    }
  }
}

// A screenshot's recognition goes in the first lane: it reads its text while a recognition
// of a dropped image holds the engine, rather than after it and every one queued behind it.
TEST(LocalEngine, AFirstLaneRecognitionRunsWhileAQueuedOneHoldsTheEngine) {
  const auto image = test::render_lines({"先行一步"}, 28);
  ASSERT_TRUE(test::recognise(image.png));  // the engine exists
  const auto engine = test::shared_engine_cell().get();
  std::promise<void> holding;
  std::promise<void> let_go;
  auto queued = std::async(std::launch::async, [&, gate = let_go.get_future()] {
    return engine->with_pipeline([&](const ocr::PpocrPipeline&) {
      holding.set_value();
      gate.wait();
      return true;
    });
  });
  holding.get_future().wait();
  auto first = std::async(std::launch::async, [&] {
    return rapid_ocr_recognize(test::shared_engine_cell(), std::nullopt,
                               ocr::decode_image(image.png), ImageData::left_out, nullptr,
                               Lane::first);
  });
  const auto status = first.wait_for(std::chrono::seconds(60));
  let_go.set_value();
  ASSERT_EQ(status, std::future_status::ready) << "the first lane waited for the queued one";
  auto detail = first.get();
  ASSERT_TRUE(detail) << detail.error().message;
  EXPECT_EQ(detail->fullText, "先行一步");
  EXPECT_EQ(queued.get(), std::optional(true));
}

TEST(LocalEngine, BlankImageGivesNoBlock) {
  const cv::Mat white(120, 300, CV_8UC3, cv::Scalar(255, 255, 255));
  const std::string bytes = test::encode_image(white, IFF_PNG);
  test::LogWatch log;
  auto detail = test::recognise(bytes);
  ASSERT_TRUE(detail) << detail.error().message;
  EXPECT_TRUE(detail->blocks.empty());
  EXPECT_EQ(detail->fullText, "");
  EXPECT_EQ(detail->imgW, 300u);
  EXPECT_EQ(detail->imgH, 120u);
  EXPECT_EQ(detail->shotMode, "image");
  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("rapidocr detail done in ", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find("s blocks=0 chars=0"), std::string::npos) << lines.back();
}

TEST(LocalEngine, JpegAndGifInputsAreReadAndReportedAsPngDataAddress) {
  const auto image = test::render_lines({"识别成功"}, 28);
  PIX* pix = pixReadMem(reinterpret_cast<const l_uint8*>(image.png.data()), image.png.size());
  ASSERT_NE(pix, nullptr);
  l_uint8* jpeg = nullptr;
  size_t jpeg_size = 0;
  ASSERT_EQ(pixWriteMemJpeg(&jpeg, &jpeg_size, pix, 95, 0), 0);
  const std::string bytes(reinterpret_cast<const char*>(jpeg), jpeg_size);
  lept_free(jpeg);
  auto detail = test::recognise(bytes);
  ASSERT_TRUE(detail) << detail.error().message;
  EXPECT_EQ(detail->fullText, "识别成功");
  EXPECT_EQ(detail->imageB64, "data:image/png;base64," + base64_encode(bytes));

  auto text_only = rapid_ocr_recognize(test::shared_engine_cell(), std::nullopt,
                                       ocr::decode_image(bytes), ImageData::left_out);
  ASSERT_TRUE(text_only) << text_only.error().message;
  EXPECT_EQ(text_only->fullText, "识别成功");
  EXPECT_EQ(text_only->imageB64, "");

  const std::string gif = test::encode_image(pix, IFF_GIF);
  pixDestroy(&pix);
  auto from_gif = test::recognise(gif);
  ASSERT_TRUE(from_gif) << from_gif.error().message;
  EXPECT_EQ(from_gif->fullText, "识别成功");
}

// An animated WebP is read from its first frame, as a still WebP and an animated GIF are;
// the picture recognised is the file itself.
TEST(LocalEngine, AnimatedWebpIsReadFromItsFirstFrame) {
  const std::string webp = test::animated_webp(
      {{test::render_lines({"识别成功"}, 28).png}, {test::render_lines({"第二帧"}, 28).png}});
  auto detail = test::recognise(webp);
  ASSERT_TRUE(detail) << detail.error().message;
  EXPECT_EQ(detail->fullText, "识别成功");
  EXPECT_EQ(detail->imageB64, "data:image/png;base64," + base64_encode(webp));
}

TEST(LocalEngine, UndecodableBytesFailWithTheDecoderText) {
  auto detail = test::recognise("definitely not an image");
  ASSERT_FALSE(detail);
  EXPECT_EQ(detail.error().message.rfind("图片解码失败：", 0), 0u) << detail.error().message;
}

ocr::OcrTextBox box(std::vector<ocr::OcrPoint> points, std::string text, float score) {
  return {std::move(points), std::move(text), score};
}

TEST(LocalEngine, DetailKeepsConfidentNonBlankBoxesInReadingOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<ocr::OcrTextBox> boxes = {
      box({{200, 11}, {260, 11}, {260, 30}, {200, 30}}, "lower right", 0.9f),
      box({{300, 10}, {360, 10}, {360, 30}, {300, 30}}, " higher ", 0.9f),
      box({{5, 50}, {40, 50}, {40, 70}, {5, 70}}, "unsure", 0.44f),
      box({{5, 50}, {40, 50}, {40, 70}, {5, 70}}, "first tie", 0.45f),
      box({{5, 50}, {90, 50}, {90, 70}, {5, 70}}, "second tie", 0.99f),
      box({{5, 80}, {40, 80}, {40, 90}, {5, 90}}, " \u3000\t", 0.99f),
      box({{5, 95}, {40, 95}, {40, 99}, {5, 99}}, "nothing read", nan),
      box({}, "no points", 0.8f),
      box({{7, 120}}, "one point", 0.8f),
  };
  OcrDetail detail = ocr_detail_from_boxes(boxes, 400, 130);
  EXPECT_EQ(detail.imageB64, "") << "the image's data address is made only when asked for";
  attach_image_data(detail, "img");
  std::vector<std::string> texts;
  for (const auto& b : detail.blocks) texts.push_back(b.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"no points", "higher", "lower right", "first tie",
                                             "second tie", "one point"}));
  EXPECT_EQ(detail.fullText, "no points\nhigher\nlower right\nfirst tie\nsecond tie\none point");
  const OcrBlock& none = detail.blocks[0];
  EXPECT_EQ((std::vector<std::uint32_t>{none.x, none.y, none.width, none.height}),
            (std::vector<std::uint32_t>{0, 0, 1, 1}));
  const OcrBlock& higher = detail.blocks[1];
  EXPECT_EQ((std::vector<std::uint32_t>{higher.x, higher.y, higher.width, higher.height}),
            (std::vector<std::uint32_t>{300, 10, 60, 20}));
  const OcrBlock& one = detail.blocks[5];
  EXPECT_EQ((std::vector<std::uint32_t>{one.x, one.y, one.width, one.height}),
            (std::vector<std::uint32_t>{7, 120, 1, 1}));
  EXPECT_EQ(detail.imageB64, "data:image/png;base64,aW1n");
  EXPECT_EQ(ocr_box_sort_key({}), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
}

// A wrong position in our table of runtime entries would call the wrong function; these
// calls would then fail or crash here rather than somewhere deep in a recognition.
TEST(OnnxRuntimeTable, SessionsReportNamesShapesAndMetadata) {
  test::shared_engine_cell();  // commits the environment
  auto environment =
      ort::commit_environment((test::model_folder() / kOrtLibraryName).string(), "quorlin-ocr");
  ASSERT_TRUE(environment) << environment.error().message;
  EXPECT_EQ(environment.value()->runtime->version(), "1.30.0");

  auto det =
      ort::Model::open(environment.value(), (test::model_folder() / "det.onnx").string(), {});
  ASSERT_TRUE(det) << det.error().message;
  EXPECT_EQ(det->input_name(), "x");
  std::vector<float> input(3 * 64 * 96, 0.5f);
  auto out = det->run(input, {1, 3, 64, 96});
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->shape(), (std::vector<std::int64_t>{1, 1, 64, 96}));
  for (float p : out->data()) ASSERT_TRUE(p >= 0.0f && p <= 1.0f);

  auto wrong = det->run(input, {1, 3, 64, 95});
  EXPECT_FALSE(wrong);
  auto bad_rank = det->run(std::vector<float>(3 * 64, 0.0f), {3, 64});
  ASSERT_FALSE(bad_rank);
  EXPECT_FALSE(bad_rank.error().message.empty());

  auto rec =
      ort::Model::open(environment.value(), (test::model_folder() / "rec.onnx").string(), {});
  ASSERT_TRUE(rec) << rec.error().message;
  auto character = rec->metadata("character");
  ASSERT_TRUE(character) << character.error().message;
  EXPECT_FALSE(character.value().has_value());
  auto rec_out = rec->run(std::vector<float>(3 * 48 * 80, 0.0f), {1, 3, 48, 80});
  ASSERT_TRUE(rec_out);
  ASSERT_EQ(rec_out->shape().size(), 3u);
  EXPECT_EQ(rec_out->shape()[2], 6625);
}

// A fake installation: the executable's folder with the chosen files of the real models.
class EngineFolder : public ::testing::Test {
 protected:
  fs::path install(const fs::path& folder, std::vector<std::string> files) {
    fs::create_directories(folder);
    for (const auto& f : files) fs::create_symlink(test::model_folder() / f, folder / f);
    return folder;
  }
  fs::path executable() const { return dir_.path() / "bin" / "quorlin"; }
  fs::path beside() const { return dir_.path() / "bin" / "resources" / "ocr"; }

  test::TempDir dir_;
  const std::vector<std::string> all_ = {"det.onnx", "cls.onnx", "rec.onnx", "ppocr_keys_v1.txt",
                                         kOrtLibraryName};
};

TEST_F(EngineFolder, ModelFolderBesideTheProgramWinsOverTheBundleChain) {
  const fs::path bundled = dir_.path() / "Resources" / "resources" / "ocr";
  fs::create_directories(bundled);
  EXPECT_EQ(find_model_folder(executable().parent_path()), bundled);
  fs::create_directories(beside());
  EXPECT_EQ(find_model_folder(executable().parent_path()), beside());
}

TEST_F(EngineFolder, MissingRuntimeLibraryIsLoggedAndLeavesTheVariableAlone) {
  install(beside(), {"det.onnx", "cls.onnx", "rec.onnx", "ppocr_keys_v1.txt"});
  test::ScopedEnv variable("ORT_DYLIB_PATH", "/somewhere/else.so");
  test::LogWatch log;
  OcrEngineCell cell;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto detail = rapid_ocr_recognize(cell, executable(), "x");
    ASSERT_FALSE(detail);
    EXPECT_EQ(detail.error().message, "RapidOCR 引擎不可用");
  }
  const std::string expected =
      "rapidocr 运行库缺失（libonnxruntime.so.1）：" + (beside() / "libonnxruntime.so.1").string();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{expected, expected}));
  EXPECT_STREQ(std::getenv("ORT_DYLIB_PATH"), "/somewhere/else.so");
  EXPECT_FALSE(cell.get());
}

TEST_F(EngineFolder, UnknownExecutableFailsWithoutALogLine) {
  test::LogWatch log;
  OcrEngineCell cell;
  auto detail = rapid_ocr_recognize(cell, std::nullopt, "x");
  ASSERT_FALSE(detail);
  EXPECT_EQ(detail.error().message, "RapidOCR 引擎不可用");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(EngineFolder, EachMissingFileIsNamedInTheLog) {
  for (const std::string missing : {"cls.onnx", "det.onnx", "ppocr_keys_v1.txt"}) {
    SCOPED_TRACE(missing);
    test::TempDir dir;
    const fs::path folder = dir.path() / "resources" / "ocr";
    std::vector<std::string> files;
    for (const auto& f : all_) {
      if (f != missing) files.push_back(f);
    }
    install(folder, files);
    test::LogWatch log;
    auto engine = create_local_engine_in(folder);
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error().message, "RapidOCR 引擎不可用");
    EXPECT_TRUE(log.contains("rapidocr 模型缺失：" + (folder / missing).string()));
  }
}

TEST_F(EngineFolder, ModelAddedAfterAFailedCallIsUsedByTheNextCall) {
  install(beside(), {"det.onnx", "cls.onnx", "ppocr_keys_v1.txt", kOrtLibraryName});
  test::ScopedEnv variable("ORT_DYLIB_PATH", "/somewhere/else.so");
  OcrEngineCell cell;
  const auto image = test::render_lines({"第二次"}, 28);
  auto first = rapid_ocr_recognize(cell, executable(), image.png);
  ASSERT_FALSE(first);
  EXPECT_FALSE(cell.get());

  fs::create_symlink(test::model_folder() / "rec.onnx", beside() / "rec.onnx");
  test::LogWatch log;
  auto second = rapid_ocr_recognize(cell, executable(), image.png);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->fullText, "第二次");
  EXPECT_TRUE(cell.get());
  EXPECT_TRUE(log.contains("rapidocr 引擎就绪（PP-OCRv4, 懒加载）"));
  // The runtime is loaded from the path given; threads reading the environment meanwhile
  // never see it change.
  EXPECT_STREQ(std::getenv("ORT_DYLIB_PATH"), "/somewhere/else.so");
}

TEST_F(EngineFolder, DictionaryThatDoesNotMatchTheModelFailsCreation) {
  const fs::path folder = dir_.path() / "short" / "ocr";
  install(folder, {"det.onnx", "cls.onnx", "rec.onnx", kOrtLibraryName});
  test::write_file(folder / "ppocr_keys_v1.txt", "a\nb\nc\n");
  test::LogWatch log;
  auto engine = create_local_engine_in(folder);
  ASSERT_FALSE(engine);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("rapidocr 初始化失败：", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace ql
