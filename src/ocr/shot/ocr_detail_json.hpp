#pragma once
// The JSON text of a recognised screenshot, the same for its event and for the polled state.
#include "core/json.hpp"
#include "ocr/ppocr/ocr_detail.hpp"

namespace ql::shot {

// Members in the record's order; a score in the shortest form its 32-bit value reads back
// from (1.0, 0.8), null when it is not finite.
ordered_json ocr_detail_to_json(const OcrDetail& detail);

}  // namespace ql::shot
