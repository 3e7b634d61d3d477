#pragma once
// A screenshot's crop recognised into blocks with boxes: the local engine, else the system
// OCR's lines, else the fall-back's best text as one block over the whole image.
#include <string>

#include "core/result.hpp"
#include "ocr/command/ocr_command.hpp"
#include "ocr/ppocr/ocr_detail.hpp"

namespace ql::shot {

// The crop's PNG bytes in; imageB64 is the data address of those bytes, shotMode "image".
// Fails only when the local engine and the line pass failed and the fall-back read nothing;
// engines without a line pass read no lines.
Result<OcrDetail> recognize_shot(const std::string& png, const OcrEngines& engines);

}  // namespace ql::shot
