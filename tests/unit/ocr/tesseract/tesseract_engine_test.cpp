/*
 * Runs real Tesseract on pictures drawn by the test helpers, so the expected text and the place of
 * the ink are known exactly. One half drives the engine directly: lines, word boxes, reuse, the
 * choice of language and the errors when data is missing. The other half drives the fallback,
 * which reads several variants of a picture and returns the best text. Both take encoded bytes, so
 * animated and broken files are tried on them too. The tests need the chi_sim and eng language
 * data installed.
 */
#include <gtest/gtest.h>

#include "hostile_images.hpp"
#include "ocr/tesseract/tesseract_engine.hpp"
#include "ocr/tesseract/tesseract_fallback.hpp"
#include "ocr_test_support.hpp"
#include "support/temp_dir.hpp"
#include "text_image.hpp"
#include "written_images.hpp"

namespace ql {
namespace {

// The engine may put blanks between Chinese characters, so such texts are compared without them.
// Only spaces and newlines are dropped; a tab or any other character would still show as a
// difference.
std::string without_blanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

// Where the data lies comes from the process environment, but the languages are fixed, so the
// results do not depend on the machine's locale.
TesseractSetup installed_setup() {
  TesseractSetup setup = tesseract_setup(Environment::of_process());
  setup.preferred = {"chi_sim+eng"};
  return setup;
}

TEST(TesseractEngine, ReadsLinesWithWordBoxes) {
  const auto image = test::render_lines({"Quick brown fox", "中文识别"}, 28);
  auto engine = TesseractEngine::create(installed_setup());
  ASSERT_TRUE(engine) << engine.error().message;
  EXPECT_EQ(engine.value()->language(), "chi_sim+eng");
  auto result = engine.value()->recognize(image.png);
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(result->lines.size(), 2u);
  // Latin text is compared with its blanks, since word spacing matters here; the Chinese line is
  // not.
  EXPECT_EQ(result->lines[0].text, "Quick brown fox");
  EXPECT_EQ(without_blanks(result->lines[1].text), "中文识别");
  EXPECT_EQ(result->lines[0].words.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    const test::TextBox& ink = image.boxes[i];
    ASSERT_FALSE(result->lines[i].words.empty());
    // Every word must lie inside its own line's ink, give or take 3 pixels, which also shows that
    // the boxes are in the coordinates of the picture passed in.
    for (const auto& word : result->lines[i].words) {
      EXPECT_GE(word.x, ink.x - 3);
      EXPECT_GE(word.y, ink.y - 3);
      EXPECT_LE(word.x + word.width, ink.x + ink.width + 3);
      EXPECT_LE(word.y + word.height, ink.y + ink.height + 3);
    }
  }
  EXPECT_EQ(without_blanks(result->text), "Quickbrownfox中文识别");

  // The same engine reads the next image from a clean state.
  const auto second = test::render_lines({"Second image"}, 28);
  // Exactly one line may come back; text left over from the first picture would add to it.
  auto again = engine.value()->recognize(second.png);
  ASSERT_TRUE(again);
  ASSERT_EQ(again->lines.size(), 1u);
  EXPECT_EQ(again->lines[0].text, "Second image");
}

// An absent folder gives the short text, while a folder that exists but lacks the data gives the
// longer one with the settings hint. With an empty language list, the result passed through
// no_ocr_language_error carries the short text.
TEST(TesseractEngine, MissingLanguageDataGivesTheTwoTexts) {
  test::TempDir empty;
  auto no_folder = TesseractEngine::create({empty.path() / "absent", {"eng"}});
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().message, "系统未安装 OCR 语言包");
  auto no_data = TesseractEngine::create({empty.path(), {"eng"}});
  ASSERT_FALSE(no_data);
  EXPECT_EQ(no_data.error().message, "系统未安装可用的 OCR 语言包（设置→时间和语言→语音）");
  EXPECT_EQ(no_ocr_language_error(TesseractEngine::create({empty.path(), {}})).error().message,
            "系统未安装 OCR 语言包");

  // Every variant fails the same way, and that is the result.
  const auto image = test::render_lines({"text"}, 20);
  test::LogWatch log;
  auto text = tesseract_fallback_recognize(image.png, {empty.path(), {"eng"}});
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message, "系统未安装可用的 OCR 语言包（设置→时间和语言→语音）");
  // The "ocr variant#" lines belong to variants that were read; when none was, nothing is logged.
  EXPECT_TRUE(log.lines().empty());
}

// The encoding suffix is ignored, "-" and "_" both separate the region, and the order of the
// locales is kept. "C" and "POSIX" give no language, nor does "english", which is no locale code
// even though it begins with "en".
TEST(TesseractEngine, LanguagesFromLocales) {
  EXPECT_EQ(tesseract_languages_for_locales({"zh_CN.UTF-8"}),
            (std::vector<std::string>{"chi_sim+eng"}));
  EXPECT_EQ(tesseract_languages_for_locales({"zh-TW", "en_US.UTF-8", "C", "zh_CN"}),
            (std::vector<std::string>{"chi_tra+eng", "eng", "chi_sim+eng"}));
  EXPECT_EQ(tesseract_languages_for_locales({"C.UTF-8", "POSIX", "english"}),
            std::vector<std::string>{});
}

// A preference without installed data is not an error: the engine goes on to chi_sim+eng, and
// language() reports what was really loaded.
TEST(TesseractEngine, NoPreferredLanguageFallsBackToInstalledChinese) {
  TesseractSetup setup = tesseract_setup(Environment::of_process());
  setup.preferred = {"kor+eng"};  // not installed here
  auto engine = TesseractEngine::create(setup);
  ASSERT_TRUE(engine) << engine.error().message;
  EXPECT_EQ(engine.value()->language(), "chi_sim+eng");
}

TEST(Fallback, BestVariantTextIsReturnedAndEveryVariantLogged) {
  const auto image = test::render_lines({"Fallback reads 12 words", "备用识别"}, 22);
  test::LogWatch log;
  auto text = tesseract_fallback_recognize(image.png, installed_setup());
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(without_blanks(text.value()), "Fallbackreads12words备用识别");
  std::vector<std::string> logged;
  for (const auto& line : log.lines()) {
    // The first 14 characters are exactly "ocr variant#0 " with its number and blank. What follows
    // depends on the reading and is cut off, so the check covers just the six variants and their
    // order.
    if (line.rfind("ocr variant#", 0) == 0) logged.push_back(line.substr(0, 14));
  }
  EXPECT_EQ(logged,
            (std::vector<std::string>{"ocr variant#0 ", "ocr variant#1 ", "ocr variant#2 ",
                                      "ocr variant#3 ", "ocr variant#4 ", "ocr variant#5 "}));
}

// A flat picture's edge against the white border the engine is given read as "| |", text
// that would then have been translated.
TEST(Fallback, AFlatPictureHasNoText) {
  // Black, white, a dark tone and a middle grey. Finding nothing has to be a success with blank
  // text, not an error.
  for (const test::Rgb colour : {test::Rgb{0, 0, 0}, test::Rgb{255, 255, 255},
                                 test::Rgb{40, 44, 52}, test::Rgb{128, 128, 128}}) {
    const auto image = test::render_runs(300, 200, colour, {});
    auto text = tesseract_fallback_recognize(image.png, installed_setup());
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(without_blanks(text.value()), "")
        << int(colour.r) << "," << int(colour.g) << "," << int(colour.b);
  }
}

// The engine is handed pixels, never the file: its own reader would unpack every frame of
// an animated GIF (30 frames of 8000 x 8000 are 2 GB), and here fail on the broken ones.
TEST(Fallback, AnimatedGifIsReadFromItsFirstFrameOnly) {
  // The first frame is 64 x 48 and the later ones are 8000 x 8000. Only success is checked, on the
  // engine and on the fallback, since the text of the frame does not matter here.
  const std::string gif = test::gif_with_later_frames(64, 48, 8000, 8000, 30, true);
  auto engine = TesseractEngine::create(installed_setup());
  ASSERT_TRUE(engine) << engine.error().message;
  auto read = engine.value()->recognize(gif);
  ASSERT_TRUE(read) << read.error().message;
  auto text = tesseract_fallback_recognize(gif, installed_setup());
  EXPECT_TRUE(text) << text.error().message;
}

// An animated WebP is read from its first frame, as a still one is.
TEST(Fallback, AnimatedWebpIsReadFromItsFirstFrame) {
  // Frames of one size: no bare canvas around the first for the engine to read as ink.
  const auto frame = [](const char* text) {
    return test::render_runs(320, 90, {255, 255, 255}, {{text, 24, 24, 28}}).png;
  };
  // Both frames carry text, so reading the wrong one would show in the result, and reading both
  // would give more than the one line allowed below.
  const std::string webp = test::animated_webp({{frame("First frame")}, {frame("Later frame")}});
  auto engine = TesseractEngine::create(installed_setup());
  ASSERT_TRUE(engine) << engine.error().message;
  auto read = engine.value()->recognize(webp);
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->lines.size(), 1u);
  EXPECT_EQ(read->lines[0].text, "First frame");
}

TEST(Fallback, UndecodableBytesGiveTheDecoderFailure) {
  auto text = tesseract_fallback_recognize("garbage", installed_setup());
  ASSERT_FALSE(text);
  // rfind with position 0 tests for a prefix; the decoder's own words after it are left open.
  // Empty input must fail as well, but its message is not fixed.
  EXPECT_EQ(text.error().message.rfind("图片解码失败：", 0), 0u) << text.error().message;
  auto empty = tesseract_fallback_recognize("", installed_setup());
  ASSERT_FALSE(empty);
}

}  // namespace
}  // namespace ql
