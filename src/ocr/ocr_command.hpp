#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "ocr/image_decode.hpp"
#include "ocr/ocr_detail.hpp"
#include "shell/app.hpp"
#include "shell/command.hpp"

namespace ql {

// Runs as an async task (the router posts it to app.tasks()); reads `payload` and answers
// the call, waiting for its blocking job on app.blocking().
void ocr_image(App& app, CommandCall call);

// The two recognisers the job tries in turn, both given the image decoded once.
struct OcrEngines {
  std::function<Result<OcrDetail>(const ocr::DecodedImage&)> local;
  std::function<Result<std::string>(const ocr::DecodedImage&)> fallback;
};

// The local engine and the system-OCR fall-back.
OcrEngines default_ocr_engines();

// The local engine's text, else the fall-back's outcome. The bytes are decoded once, for
// both engines.
Result<std::string> ocr_image_job(std::string_view bytes, const OcrEngines& engines);

// The answer for the job's outcome: {text} or {error}.
json ocr_image_answer(const Result<std::string>& outcome);

}  // namespace ql
