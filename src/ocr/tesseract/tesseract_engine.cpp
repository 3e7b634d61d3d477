/*
 * Opens Tesseract with an installed language and turns one image into its text and lines with word
 * boxes. tesseract_setup takes the data folder and the preferred languages from the environment,
 * create tries candidates found in that folder until one loads, and recognize runs on the engine
 * the object owns. The overload for file bytes checks the size and decodes, then hands its pixels
 * to the other one. The engine is cleared before and after an image, so one object can read
 * several in turn.
 */
#include "ocr/tesseract/tesseract_engine.hpp"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>

#include "ocr/image/image_decode.hpp"

namespace ql {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSystemLanguageFolder = "/usr/share/tesseract-ocr/5/tessdata";

// The engine hands out its text as an array made with new[], so plain delete or free would be
// wrong here.
struct TextDeleter {
  void operator()(char* text) const { delete[] text; }
};
using TessText = std::unique_ptr<char, TextDeleter>;

// Owns the array before copying it, so it is freed even if the copy throws. A null from the engine
// becomes an empty string.
std::string take(char* text) {
  TessText owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

// Installed language names, sorted; nullopt when the folder cannot be listed.
std::optional<std::vector<std::string>> installed_languages(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& entry : it) {
    if (entry.path().extension() != ".traineddata") continue;
    const std::string name = entry.path().stem().string();
    // These two hold data for orientation and script detection and for equations, not a language
    // to read text in.
    if (name != "osd" && name != "equ") names.push_back(name);
  }
  // A directory lists its entries in no fixed order; sorting makes the fall-back choices in create
  // the same on each run.
  std::sort(names.begin(), names.end());
  return names;
}

bool installed(const std::vector<std::string>& names, const std::string& language) {
  // "chi_sim+eng" needs every part.
  std::size_t start = 0;
  // For "chi_sim+eng" the parts are [0, 7) and [8, 11), and start = 12 ends the loop. The <= lets
  // an empty name, or one ending in '+', yield an empty part, which no installed name matches.
  while (start <= language.size()) {
    const std::size_t end = std::min(language.find('+', start), language.size());
    if (std::find(names.begin(), names.end(), language.substr(start, end - start)) == names.end()) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

std::unique_ptr<tesseract::TessBaseAPI> open_engine(const fs::path& folder,
                                                    const std::string& language) {
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  // The engine's diagnostics would otherwise go to stderr.
  api->SetVariable("debug_file", "/dev/null");
  // Init returns 0 on success. A null result here lets create go on to its next candidate.
  if (api->Init(folder.string().c_str(), language.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    return nullptr;
  }
  // Set before Init for the messages of loading, and again here so that it holds for recognition.
  api->SetVariable("debug_file", "/dev/null");
  return api;
}

Error too_large(int width, int height) {
  return fail("图片尺寸过大，无法识别（" + std::to_string(width) + "×" + std::to_string(height) +
              "）");
}

}  // namespace

std::vector<std::string> tesseract_languages_for_locales(const std::vector<std::string>& locales) {
  struct Mapping {
    const char* prefix;
    const char* language;
  };
  // Longer prefixes first so a region or script decides between the Chinese scripts.
  static constexpr Mapping kMappings[] = {
      {"zh_tw", "chi_tra+eng"},
      {"zh_hk", "chi_tra+eng"},
      {"zh_mo", "chi_tra+eng"},
      {"zh_hant", "chi_tra+eng"},
      {"zh", "chi_sim+eng"},
      {"en", "eng"},
      {"ja", "jpn+eng"},
      {"ko", "kor+eng"},
      {"fr", "fra"},
      {"de", "deu"},
      {"es", "spa"},
      {"it", "ita"},
      {"pt", "por"},
      {"ru", "rus"},
  };
  std::vector<std::string> languages;
  for (std::string locale : locales) {
    std::transform(locale.begin(), locale.end(), locale.begin(), [](unsigned char c) {
      return c == '-' ? '_' : static_cast<char>(std::tolower(c));
    });
    // The first match wins, hence the order of the table: "zh-Hant-TW" becomes "zh_hant_tw" and
    // meets "zh_hant" before "zh". The character after the prefix must end the name part, so "eng"
    // does not match "en". A locale such as "C" matches nothing and adds nothing.
    for (const auto& m : kMappings) {
      const std::string prefix = m.prefix;
      if (locale.compare(0, prefix.size(), prefix) == 0 &&
          (locale.size() == prefix.size() || locale[prefix.size()] == '_' ||
           locale[prefix.size()] == '.' || locale[prefix.size()] == '@')) {
        // LANGUAGE and LANG often name the same language; the first mention keeps its place, which
        // is its rank.
        if (std::find(languages.begin(), languages.end(), m.language) == languages.end()) {
          languages.push_back(m.language);
        }
        break;
      }
    }
  }
  return languages;
}

TesseractSetup tesseract_setup(const Environment& environment) {
  TesseractSetup setup;
  const auto prefix = environment.non_empty("TESSDATA_PREFIX");
  setup.language_folder = prefix ? fs::path(*prefix) : fs::path(kSystemLanguageFolder);
  std::vector<std::string> locales;
  // A colon-separated list in order of preference: "zh_TW:en" gives two locales, and empty parts
  // are dropped.
  if (const auto list = environment.get("LANGUAGE")) {
    std::size_t start = 0;
    while (start < list->size()) {
      const std::size_t end = std::min(list->find(':', start), list->size());
      if (end > start) locales.push_back(list->substr(start, end - start));
      start = end + 1;
    }
  }
  // The variables that are set are appended, not just the first of them, so a language named only
  // by LANG remains a later candidate.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto value = environment.non_empty(name)) locales.push_back(std::move(*value));
  }
  setup.preferred = tesseract_languages_for_locales(locales);
  return setup;
}

TesseractEngine::TesseractEngine(std::unique_ptr<tesseract::TessBaseAPI> api, std::string language)
    : api_(std::move(api)), language_(std::move(language)) {}

TesseractEngine::~TesseractEngine() {
  if (api_) api_->End();
}

// Candidates are tried in order of rank. With "jpn+eng" preferred but only chi_sim and eng
// installed, the list is "chi_sim+eng", then "chi_sim" as the first name in the folder. A folder
// without language files gives an empty list and so kNoUsableOcrLanguage.
Result<std::unique_ptr<TesseractEngine>> TesseractEngine::create(const TesseractSetup& setup) {
  const auto names = installed_languages(setup.language_folder);
  if (!names) return fail(kNoOcrLanguagePack);

  std::vector<std::string> candidates;
  for (const auto& language : setup.preferred) {
    if (installed(*names, language)) candidates.push_back(language);
  }
  for (const auto& name : *names) {
    if (name.rfind("chi_", 0) == 0)
      candidates.push_back(installed(*names, "eng") ? name + "+eng" : name);
  }
  if (!names->empty()) candidates.push_back(names->front());

  for (const auto& language : candidates) {
    if (auto api = open_engine(setup.language_folder, language)) {
      // The constructor is private, so std::make_unique could not call it.
      return std::unique_ptr<TesseractEngine>(new TesseractEngine(std::move(api), language));
    }
  }
  return fail(kNoUsableOcrLanguage);
}

Result<TesseractResult> TesseractEngine::recognize(std::string_view image_bytes) {
  // Too large for the engine: refused from the header, before any pixel is decoded.
  auto size = ocr::image_file_size(image_bytes);
  if (!size) return fail("图片解码失败：" + size.error().message);
  // Widened to 64 bits before multiplying, so the product cannot wrap and slip under the limit.
  if (static_cast<std::uint64_t>(size->width) * size->height > kMaxTesseractPixels) {
    return too_large(size->width, size->height);
  }
  auto rgb = ocr::decode_image_rgb(image_bytes);
  if (!rgb) return fail("图片解码失败：" + rgb.error().message);
  return recognize(rgb.value());
}

Result<TesseractResult> TesseractEngine::recognize(const cv::Mat& pixels) {
  // Checked here too, since callers may pass pixels that never went through the overload for file
  // bytes.
  if (static_cast<std::uint64_t>(pixels.cols) * pixels.rows > kMaxTesseractPixels) {
    return too_large(pixels.cols, pixels.rows);
  }
  if (pixels.empty() || pixels.depth() != CV_8U ||
      (pixels.channels() != 1 && pixels.channels() != 3)) {
    return fail("系统 OCR 识别失败");
  }

  api_->Clear();
  // The row step is passed in bytes, so a matrix with padding at its row ends, or a view into a
  // larger one, is read correctly.
  api_->SetImage(pixels.data, pixels.cols, pixels.rows, pixels.channels(),
                 static_cast<int>(pixels.step[0]));
  if (api_->Recognize(nullptr) != 0) {
    api_->Clear();
    return fail("系统 OCR 识别失败");
  }
  TesseractResult result;
  // Texts and boxes are copied into result before the closing Clear drops the engine's own.
  result.text = take(api_->GetUTF8Text());

  std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  if (it) {
    const auto level = tesseract::RIL_WORD;
    do {
      // In a do-while, continue jumps to the condition, so Next still moves on.
      if (it->Empty(level)) continue;
      // The walk goes word by word and opens a line at its first word. The test for an empty list
      // guarantees that back() below has a line to add to.
      if (result.lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
        TesseractLine line;
        line.text = take(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        while (!line.text.empty() && (line.text.back() == '\n' || line.text.back() == '\r')) {
          line.text.pop_back();
        }
        result.lines.push_back(std::move(line));
      }
      int left = 0, top = 0, right = 0, bottom = 0;
      // The engine gives edges, the result holds sizes: left 10 and right 50 become x 10, width
      // 40. A word without a box is left out, but its line stays.
      if (it->BoundingBox(level, &left, &top, &right, &bottom)) {
        result.lines.back().words.push_back({static_cast<float>(left), static_cast<float>(top),
                                             static_cast<float>(right - left),
                                             static_cast<float>(bottom - top)});
      }
    } while (it->Next(level));
  }
  api_->Clear();
  return result;
}

// Callers get one message whether the folder could not be listed or no candidate loaded; a created
// engine passes through by move.
Result<std::unique_ptr<TesseractEngine>> no_ocr_language_error(
    Result<std::unique_ptr<TesseractEngine>> created) {
  if (!created) return fail(kNoOcrLanguagePack);
  return created;
}

}  // namespace ql
