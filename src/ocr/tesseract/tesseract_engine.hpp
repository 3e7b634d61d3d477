#pragma once
// The Tesseract engine (the system OCR of the fall-back): whole text and lines with word
// boxes of one image.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "core/environment.hpp"
#include "core/result.hpp"

namespace tesseract {
class TessBaseAPI;
}

namespace ql {

inline constexpr const char* kNoOcrLanguagePack = "系统未安装 OCR 语言包";
inline constexpr const char* kNoUsableOcrLanguage =
    "系统未安装可用的 OCR 语言包（设置→时间和语言→语音）";

// The most pixels an image handed to the system OCR may have.
inline constexpr std::uint64_t kMaxTesseractPixels = 4096ull * 4096ull;

struct TesseractWord {
  float x = 0, y = 0, width = 0, height = 0;  // pixels of the recognised image
};

struct TesseractLine {
  std::string text;
  std::vector<TesseractWord> words;
};

struct TesseractResult {
  std::string text;  // as the engine assembles it
  std::vector<TesseractLine> lines;
};

// Where the engine's language data lies and which languages the user prefers, in order.
struct TesseractSetup {
  std::filesystem::path language_folder;
  std::vector<std::string> preferred;  // language names of the engine ("chi_sim+eng")
};

// The user's setup: TESSDATA_PREFIX or the system's folder; the languages from LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG.
TesseractSetup tesseract_setup(const Environment& environment);

// Engine language names for locale names ("zh_CN.UTF-8" -> "chi_sim+eng"), in order.
std::vector<std::string> tesseract_languages_for_locales(const std::vector<std::string>& locales);

class TesseractEngine {
 public:
  // The first preferred language whose data is installed, else the first installed Chinese
  // one, else the first installed one. Fails with kNoOcrLanguagePack when the folder cannot
  // be listed, kNoUsableOcrLanguage when no language can be loaded.
  static Result<std::unique_ptr<TesseractEngine>> create(const TesseractSetup& setup);
  ~TesseractEngine();
  TesseractEngine(const TesseractEngine&) = delete;
  TesseractEngine& operator=(const TesseractEngine&) = delete;

  // Recognises decoded pixels: 8-bit grey (CV_8UC1) or RGB (CV_8UC3). The engine only ever
  // sees pixels decoded by the program's own decoder (of an animated image, the first frame),
  // never a file it would decode itself.
  Result<TesseractResult> recognize(const cv::Mat& pixels);

  // Decodes one image file with decode_image_rgb and recognises it.
  Result<TesseractResult> recognize(std::string_view image_bytes);

  const std::string& language() const { return language_; }

 private:
  TesseractEngine(std::unique_ptr<tesseract::TessBaseAPI> api, std::string language);
  std::unique_ptr<tesseract::TessBaseAPI> api_;
  std::string language_;
};

// Any failure to create the engine becomes kNoOcrLanguagePack.
Result<std::unique_ptr<TesseractEngine>> no_ocr_language_error(
    Result<std::unique_ptr<TesseractEngine>> created);

}  // namespace ql
