#pragma once
// What the OCR tests share: the real model folder, one engine per test binary, the lines
// this process wrote to the debug log.
#include <filesystem>
#include <string>
#include <vector>

#include <leptonica/allheaders.h>

#include <opencv2/core.hpp>

#include "ocr/rapid_ocr.hpp"
#include "support/temp_dir.hpp"  // read_file, write_file

namespace ql::test {

// resources/ocr of the source tree this test binary was built from.
std::filesystem::path model_folder();

// A cell holding an engine made from model_folder(), created on first use.
OcrEngineCell& shared_engine_cell();

// Recognises with the shared engine.
Result<OcrDetail> recognise(const std::string& bytes);

// Marks the current end of the debug log; lines() gives what this process wrote after it.
class LogWatch {
 public:
  LogWatch();
  std::vector<std::string> lines() const;
  bool contains(const std::string& line) const;

 private:
  std::uintmax_t start_ = 0;
};

// The image file Leptonica writes for the pixels in the format (IFF_PNG, IFF_JFIF_JPEG, …);
// pixels is CV_8UC3 (R, G, B), CV_8UC4 (R, G, B, A) or CV_8UC1 (grey). Throws when Leptonica
// refuses.
std::string encode_image(const cv::Mat& pixels, l_int32 format);
std::string encode_image(PIX* pix, l_int32 format);

}  // namespace ql::test
