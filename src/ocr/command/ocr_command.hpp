#pragma once
// ocr_image: a task reads `payload` and hands the work on without waiting for it. The image's
// bytes are decoded or read, and recognised, by a job on app.blocking(): the local engine first,
// the Tesseract fall-back when it finds nothing. An image by address is downloaded on the
// client's network thread first, so a silent server holds no thread.
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/command_table.hpp"
#include "core/result.hpp"
#include "ocr/command/ocr_engines.hpp"
#include "ocr/command/ocr_image_source.hpp"

namespace ql {

// Answers reply later, from the blocking pool.
void start_ocr_image(App& app, const OcrEngines& engines, const OcrImagePayload& payload,
                     const Reply& reply);

// The local engine's text, else the fall-back's outcome. The bytes are decoded once, for
// both engines.
Result<std::string> ocr_image_job(std::string_view bytes, const OcrEngines& engines);

// The answer for the job's outcome: {text} or {error}.
json ocr_image_answer(const Result<std::string>& outcome);

Result<void> add_ocr_commands(CommandTable& table, OcrEngines engines);

}  // namespace ql
