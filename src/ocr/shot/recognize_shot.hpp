#pragma once
// A screenshot's crop recognised into blocks with boxes: the local engine, else the
// fall-back's text as one block over the whole image.
#include <string>

#include "core/result.hpp"
#include "ocr/command/ocr_command.hpp"
#include "ocr/ppocr/ocr_detail.hpp"

namespace ql::shot {

// The crop's PNG bytes in; imageB64 is the data address of those bytes, shotMode "image".
Result<OcrDetail> recognize_shot(const std::string& png, const OcrEngines& engines);

}  // namespace ql::shot
