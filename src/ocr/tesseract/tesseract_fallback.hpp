#pragma once
// The system-OCR fall-back: several prepared variants of the image are read and the text
// with the best score wins.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "ocr/image/ocr_preprocess.hpp"
#include "ocr/tesseract/tesseract_engine.hpp"

namespace ql {

// Runs of ASCII letters and digits score 1 per character, runs of ideographs 2 (white
// space between ideographs does not break a run).
std::uint64_t ocr_text_score(std::string_view text);

// The Otsu threshold of a grey image (128 when no split separates anything).
int otsu_threshold(const ocr::GreyImage& img);

// The image files recognised in turn for these bytes, in order. Variants that would exceed
// the system OCR's size limit are left out and counted in skipped_for_size.
std::vector<std::string> build_ocr_variants(std::string_view bytes,
                                            std::size_t* skipped_for_size = nullptr);

// The text of the best variant, or the failure of the last one; an empty text when every
// variant read only white space.
Result<std::string> tesseract_fallback_recognize(std::string_view bytes,
                                                 const TesseractSetup& setup);

}  // namespace ql
