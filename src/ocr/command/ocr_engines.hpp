#pragma once
// The recognisers ocr_image and the screenshot use, as the program holds them: behind
// plain functions, with no OCR library of their own. The engines live in the OCR module
// (libquorlin-ocr.so beside the executable), which is loaded on the first recognition, so a
// start of the program that never recognises anything loads none of them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/environment.hpp"
#include "core/lane.hpp"
#include "core/result.hpp"
#include "ocr/ppocr/ocr_detail.hpp"
#include "ocr/tesseract/ocr_lines.hpp"

namespace ql {

namespace ocr {
struct DecodedPixels;  // the engines' own form of the pixels, defined in their module only
}

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// An image file as the engines read it: decoded once, for both of them.
struct OcrImage {
  std::string_view bytes;
  std::optional<ImageSize> size;                     // none when the bytes did not decode
  std::shared_ptr<const ocr::DecodedPixels> pixels;  // null when the engines are unavailable
};

struct OcrEngines {
  std::function<OcrImage(std::string_view bytes)> decode;
  // The lane says where the recognition waits for the local engine (core/lane.hpp).
  std::function<Result<OcrDetail>(const OcrImage&, Lane)> local;
  std::function<Result<std::string>(const OcrImage&)> fallback;
  // The screenshot's chain reads the system OCR's lines between the two; engines without a
  // line pass read none.
  std::function<Result<OcrLines>(const OcrImage&)> lines;
};

// What the engines need, found once, at start.
struct OcrSetup {
  std::optional<std::filesystem::path> executable;  // the model folder is looked for beside it
  Environment environment;                          // the Tesseract languages and data folder
  std::filesystem::path module_file;                // the OCR module
};

inline constexpr const char* kOcrModuleFileName = "libquorlin-ocr.so";

// The module's one export, by this name: fills *engines with the module's engines for *setup.
// The module is built with the program, from the same sources, so the two agree on these types.
inline constexpr const char* kOcrModuleFactory = "ql_ocr_module_engines";
using OcrModuleFactory = void (*)(const OcrSetup* setup, OcrEngines* engines);

// The setup of the running program: the module beside the executable, else in lib/quorlin/
// of the executable's parent folder; found from the executable's own path only, never from a
// search path.
OcrSetup ocr_setup(const Environment& environment);

// Engines that load the module of setup.module_file on their first call. A module that
// cannot be loaded fails every call with the loader's text; the next call tries again.
OcrEngines installed_ocr_engines(const OcrSetup& setup);

}  // namespace ql
