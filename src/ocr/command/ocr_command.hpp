#pragma once
// ocr_image: a task that reads `payload`, obtains the image bytes and waits for a recognition
// job on app.blocking(): the local engine first, the Tesseract fall-back when it finds nothing.
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/command_table.hpp"
#include "core/result.hpp"
#include "ocr/command/ocr_engines.hpp"
#include "ocr/command/ocr_image_source.hpp"

namespace ql {

Result<json> ocr_image(App& app, const OcrEngines& engines, const OcrImagePayload& payload);

// The local engine's text, else the fall-back's outcome. The bytes are decoded once, for
// both engines.
Result<std::string> ocr_image_job(std::string_view bytes, const OcrEngines& engines);

// The answer for the job's outcome: {text} or {error}.
json ocr_image_answer(const Result<std::string>& outcome);

Result<void> add_ocr_commands(CommandTable& table, OcrEngines engines);

}  // namespace ql
