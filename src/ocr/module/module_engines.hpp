#pragma once
// The engines the OCR module offers: PP-OCR from the model folder beside the executable and
// the Tesseract fall-back with the user's languages, both reading pixels decoded once. Made in
// the calling process: by the module's entry in the program, directly in tests and tools.
#include <memory>

#include "ocr/command/ocr_engines.hpp"
#include "ocr/image/image_decode.hpp"
#include "ocr/ppocr/rapid_ocr.hpp"

namespace ql {

// The local engine is created on first use and kept by the returned engines.
OcrEngines module_ocr_engines(const OcrSetup& setup);

// The same with the local engine of cell, which may be shared with other engines.
OcrEngines module_ocr_engines(const OcrSetup& setup, std::shared_ptr<OcrEngineCell> cell);

// The pixels of an image the engines decoded (a shared header, not a copy); decoded here for
// an image that comes without them.
ocr::DecodedImage decoded_image(const OcrImage& image);

}  // namespace ql
