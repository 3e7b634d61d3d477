// quorlin-ocr: runs the local OCR engine (or the system-OCR fall-back) on image files and
// prints one JSON line per file with the text and where the time went.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "core/current_executable.hpp"
#include "core/json.hpp"
#include "core/regular_file.hpp"
#include "ocr/command/ocr_image_source.hpp"
#include "ocr/ppocr/rapid_ocr.hpp"
#include "ocr/tesseract/tesseract_fallback.hpp"

namespace {

constexpr const char* kUsage =
    "usage: quorlin-ocr [--fallback] [--models DIR] IMAGE...\n"
    "  Recognises the text of each image with the local engine (PP-OCR on ONNX Runtime) or,\n"
    "  with --fallback, with the system OCR over its image variants, and prints one JSON\n"
    "  line per image: file, text or error, seconds spent in detection, recognition, inside\n"
    "  the runtime's run calls, and in total.\n"
    "  --models DIR  the model folder (default: the program's own resources/ocr chain)\n";

// Tesseract's thread pool reads its limit once, when the library is loaded: the process
// restarts itself with the limit set so that the fall-back runs on one thread. The local
// engine does not need it, and a restart loads every library twice.
void ensure_single_threaded_fallback(int argc, char** argv) {
  if (std::getenv("OMP_THREAD_LIMIT") != nullptr) return;
  bool fallback = false;
  for (int i = 1; i < argc; ++i) fallback = fallback || std::strcmp(argv[i], "--fallback") == 0;
  if (!fallback) return;
  setenv("OMP_THREAD_LIMIT", "1", 1);
  execv("/proc/self/exe", argv);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  ensure_single_threaded_fallback(argc, argv);
  bool fallback = false;
  std::string models;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--fallback") {
      fallback = true;
    } else if (arg == "--models" && i + 1 < argc) {
      models = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << kUsage;
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  ql::OcrEngineCell cell;
  if (!fallback && !models.empty()) {
    auto engine = ql::create_local_engine_in(models);
    if (!engine) {
      std::cerr << "quorlin-ocr: " << engine.error().message << "\n";
      return 1;
    }
    cell.store(engine.value());
  }

  int failures = 0;
  for (const auto& file : files) {
    ql::ordered_json line;
    line["file"] = file;
    auto bytes = ql::read_regular_file(file, ql::kMaxImageFileBytes);
    if (!bytes) {
      line["error"] = bytes.error().message;
      ++failures;
      std::cout << line.dump(-1, ' ', false, ql::json::error_handler_t::replace) << "\n";
      continue;
    }
    const auto started = std::chrono::steady_clock::now();
    if (fallback) {
      auto text = ql::tesseract_fallback_recognize(
          bytes.value(), ql::tesseract_setup(ql::Environment::of_process()));
      const double total = seconds_since(started);
      if (text) {
        line["text"] = text.value();
      } else {
        line["error"] = text.error().message;
        ++failures;
      }
      line["total_s"] = total;
    } else {
      ql::ocr::PipelineTimes times;
      // The line carries the text alone: the image's data address is not built.
      auto detail = ql::rapid_ocr_recognize(cell, ql::current_executable(),
                                            ql::ocr::decode_image(bytes.value()),
                                            ql::ImageData::left_out, &times);
      const double total = seconds_since(started);
      if (detail) {
        line["text"] = detail->fullText;
        line["blocks"] = detail->blocks.size();
      } else {
        line["error"] = detail.error().message;
        ++failures;
      }
      line["detection_s"] = times.detection;
      line["recognition_s"] = times.recognition;
      line["rest_s"] = total - times.detection - times.recognition;
      line["runtime_s"] = times.runtime;
      line["total_s"] = total;
    }
    std::cout << line.dump(-1, ' ', false, ql::json::error_handler_t::replace) << "\n";
  }
  return failures == 0 ? 0 : 1;
}
