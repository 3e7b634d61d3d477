#include "ocr/command/ocr_engines.hpp"

#include <memory>

#include "ocr/ppocr/rapid_ocr.hpp"
#include "ocr/tesseract/tesseract_fallback.hpp"
#include "ocr/tesseract/tesseract_lines.hpp"

namespace ql {

OcrSetup ocr_setup(const Environment& environment) {
  return {current_executable(), tesseract_setup(environment)};
}

OcrEngines installed_ocr_engines(const OcrSetup& setup) {
  auto cell = std::make_shared<OcrEngineCell>();
  return {[cell, executable = setup.executable](const ocr::DecodedImage& image) {
            return rapid_ocr_recognize(*cell, executable, image, ImageData::left_out);
          },
          [tesseract = setup.tesseract](const ocr::DecodedImage& image) {
            return tesseract_fallback_recognize(image, tesseract);
          },
          [tesseract = setup.tesseract](const ocr::DecodedImage& image) {
            return tesseract_ocr_lines(image, tesseract);
          }};
}

}  // namespace ql
