#pragma once
// The OCR module loaded into the process: the library handle and the engines it made.
#include <filesystem>
#include <memory>

#include "core/result.hpp"
#include "ocr/command/ocr_engines.hpp"

namespace ql {

inline constexpr const char* kOcrModuleLoadFailed = "无法加载 OCR 模块：";

class OcrModule {
 public:
  // Loads the module at the absolute path file and makes its engines for setup. The error is
  // kOcrModuleLoadFailed and the loader's text.
  static Result<std::shared_ptr<const OcrModule>> load(const std::filesystem::path& file,
                                                       const OcrSetup& setup);
  OcrModule(const OcrModule&) = delete;
  OcrModule& operator=(const OcrModule&) = delete;

  const OcrEngines& engines() const { return engines_; }

 private:
  struct Handle {
    void* library = nullptr;
    explicit Handle(void* library) : library(library) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle();
  };
  explicit OcrModule(void* library) : handle_(library) {}

  // Declared first, so the engines (code of the module) go before the library does.
  Handle handle_;
  OcrEngines engines_;
};

}  // namespace ql
