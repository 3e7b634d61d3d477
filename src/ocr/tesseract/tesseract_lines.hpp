#pragma once
// The system OCR's line pass: every line the engine reads on the unchanged image, with the
// box around its words.
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "ocr/image/image_decode.hpp"
#include "ocr/tesseract/ocr_lines.hpp"
#include "ocr/tesseract/tesseract_engine.hpp"

namespace ql {

// v without its fraction as an unsigned 32-bit value: 0 for negatives and NaN, saturated above.
std::uint32_t truncate_to_u32(float v);

// The engine's lines as boxes in an image of width x height: blank lines dropped; each box the
// union of the line's word boxes (the whole image when no word box encloses anything), each
// coordinate limited to the image on its own, width and height at least 1.
OcrLines line_boxes(const std::vector<TesseractLine>& lines, std::uint32_t width,
                    std::uint32_t height);

// Reads the decoded pixels as they are (no variant, no border) with an engine made for this
// call. A picture of one colour holds no text and is not read. Undecodable bytes fail with
// "图片解码失败：" and the decoder's text; the engine's failures keep their texts.
Result<OcrLines> tesseract_ocr_lines(const ocr::DecodedImage& image, const TesseractSetup& setup);

}  // namespace ql
