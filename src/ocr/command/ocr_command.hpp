#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/command.hpp"
#include "core/result.hpp"
#include "ocr/ppocr/ocr_detail.hpp"

namespace ql {

// Runs as an async task (the router posts it to app.tasks()); reads `payload` and answers
// the call, waiting for its blocking job on app.blocking().
void ocr_image(App& app, CommandCall call);

// The two recognisers the job tries in turn.
struct OcrEngines {
  std::function<Result<OcrDetail>(std::string_view)> local;
  std::function<Result<std::string>(std::string_view)> fallback;
};

// The local engine and the system-OCR fall-back.
OcrEngines default_ocr_engines();

// The local engine's text, else the fall-back's outcome.
Result<std::string> ocr_image_job(std::string_view bytes, const OcrEngines& engines);

// The answer for the job's outcome: {text} or {error}.
json ocr_image_answer(const Result<std::string>& outcome);

}  // namespace ql
