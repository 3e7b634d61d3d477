#pragma once
// The engines ocr_image uses in the program: PP-OCR from the model folder beside the
// executable, and Tesseract with the user's languages. What they need is found once, at start.
#include <filesystem>
#include <optional>

#include "core/environment.hpp"
#include "ocr/command/ocr_command.hpp"
#include "ocr/tesseract/tesseract_engine.hpp"

namespace ql {

struct OcrSetup {
  std::optional<std::filesystem::path> executable;  // the model folder is looked for beside it
  TesseractSetup tesseract;
};

OcrSetup ocr_setup(const Environment& environment);

// The local engine is created on first use and kept by the returned engines.
OcrEngines installed_ocr_engines(const OcrSetup& setup);

}  // namespace ql
