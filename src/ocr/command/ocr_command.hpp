#pragma once
// ocr_image: a task that reads `payload`, obtains the image bytes and waits for a recognition
// job on app.blocking(): the local engine first, the Tesseract fall-back when it finds nothing.
#include <functional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/command_table.hpp"
#include "core/result.hpp"
#include "ocr/command/ocr_image_source.hpp"
#include "ocr/image/image_decode.hpp"
#include "ocr/ppocr/ocr_detail.hpp"
#include "ocr/tesseract/tesseract_lines.hpp"

namespace ql {

// The two recognisers the job tries in turn, both given the image decoded once; the
// screenshot's chain reads the system OCR's lines between them.
struct OcrEngines {
  std::function<Result<OcrDetail>(const ocr::DecodedImage&)> local;
  std::function<Result<std::string>(const ocr::DecodedImage&)> fallback;
  std::function<Result<OcrLines>(const ocr::DecodedImage&)> lines;
};

Result<json> ocr_image(App& app, const OcrEngines& engines, const OcrImagePayload& payload);

// The local engine's text, else the fall-back's outcome. The bytes are decoded once, for
// both engines.
Result<std::string> ocr_image_job(std::string_view bytes, const OcrEngines& engines);

// The answer for the job's outcome: {text} or {error}.
json ocr_image_answer(const Result<std::string>& outcome);

Result<void> add_ocr_commands(CommandTable& table, OcrEngines engines);

}  // namespace ql
