/*
 * Builds the set of OCR engines as closures: one decodes an image, and the others recognise what
 * it returns. The decoded outcome travels inside OcrImage behind a shared pointer, so several
 * recognisers can read one image without decoding it again.
 */
#include "ocr/module/module_engines.hpp"

#include "ocr/tesseract/tesseract_fallback.hpp"
#include "ocr/tesseract/tesseract_lines.hpp"

namespace ql {

namespace ocr {
// Keeps a failure as well as pixels, so a failed decode is not repeated by each recogniser.
struct DecodedPixels {
  Result<cv::Mat> rgb;
};
}  // namespace ocr

namespace {

OcrImage decode_for_engines(std::string_view bytes) {
  auto pixels = std::make_shared<const ocr::DecodedPixels>(ocr::decode_image_rgb(bytes));
  // Stays empty when decoding failed; it must be filled before pixels is moved away below.
  std::optional<ImageSize> size;
  if (pixels->rgb)
    size = ImageSize{static_cast<std::uint32_t>(pixels->rgb->cols),
                     static_cast<std::uint32_t>(pixels->rgb->rows)};
  return {bytes, size, std::move(pixels)};
}

}  // namespace

ocr::DecodedImage decoded_image(const OcrImage& image) {
  if (!image.pixels) return ocr::decode_image(image.bytes);
  return {image.bytes, image.pixels->rgb};
}

OcrEngines module_ocr_engines(const OcrSetup& setup) {
  return module_ocr_engines(setup, std::make_shared<OcrEngineCell>());
}

OcrEngines module_ocr_engines(const OcrSetup& setup, std::shared_ptr<OcrEngineCell> cell) {
  // The closure shares ownership of cell, so the cell lives at least as long as the returned
  // engine.
  return {decode_for_engines,
          [cell, executable = setup.executable](const OcrImage& image, Lane lane) {
            return rapid_ocr_recognize(*cell, executable, decoded_image(image), ImageData::left_out,
                                       nullptr, lane);
          },
          [tesseract = tesseract_setup(setup.environment)](const OcrImage& image) {
            return tesseract_fallback_recognize(decoded_image(image), tesseract);
          },
          [tesseract = tesseract_setup(setup.environment)](const OcrImage& image) {
            return tesseract_ocr_lines(decoded_image(image), tesseract);
          }};
}

}  // namespace ql
