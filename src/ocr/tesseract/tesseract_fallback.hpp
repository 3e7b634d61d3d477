#pragma once
// The system-OCR fall-back: several prepared variants of the image are read and the text
// with the best score wins.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "ocr/image/image_decode.hpp"
#include "ocr/image/ocr_preprocess.hpp"
#include "ocr/tesseract/tesseract_engine.hpp"

namespace ql {

// Runs of ASCII letters and digits score 1 per character, runs of ideographs 2 (white
// space between ideographs does not break a run).
std::uint64_t ocr_text_score(std::string_view text);

// The Otsu threshold of a grey image (128 when no split separates anything).
int otsu_threshold(const ocr::GreyImage& img);

// Receives one variant: padded 8-bit grey (CV_8UC1), or the input's RGB pixels themselves.
// The pixels are only valid during the call.
using VariantReader = std::function<void(const cv::Mat&)>;

// Hands the variants of decoded RGB pixels to read, in order. Each is made just before it is
// read and dropped after, so at most one enlarged copy exists at a time. Variants that would
// exceed the system OCR's size limit are left out; returns how many were.
std::size_t for_each_ocr_variant(const cv::Mat& rgb, const VariantReader& read);

// The text of the best variant, or the failure of the last one; an empty text when every
// variant read only white space. Undecodable bytes fail with the decoder's text.
Result<std::string> tesseract_fallback_recognize(const ocr::DecodedImage& image,
                                                 const TesseractSetup& setup);

// The same for an image file, decoded here.
Result<std::string> tesseract_fallback_recognize(std::string_view bytes,
                                                 const TesseractSetup& setup);

}  // namespace ql
