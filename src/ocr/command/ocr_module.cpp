#include "ocr/command/ocr_module.hpp"

#include <dlfcn.h>

#include "core/concat.hpp"

namespace ql {

OcrModule::Handle::~Handle() {
  if (library) dlclose(library);
}

Result<std::shared_ptr<const OcrModule>> OcrModule::load(const std::filesystem::path& file,
                                                         const OcrSetup& setup) {
  // Only an absolute path: a bare name would send the loader through its search path.
  if (!file.is_absolute()) return fail(concat(kOcrModuleLoadFailed, "没有模块路径"));
  // Never unloaded for real: the engines' libraries keep threads and thread-local state that
  // must not outlive their code.
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) return fail(concat(kOcrModuleLoadFailed, dlerror()));
  std::shared_ptr<OcrModule> module(new OcrModule(library));
  auto factory = reinterpret_cast<OcrModuleFactory>(dlsym(library, kOcrModuleFactory));
  if (!factory)
    return fail(concat(kOcrModuleLoadFailed, file.string(), " 不是 Quorlin 的 OCR 模块"));
  factory(&setup, &module->engines_);
  return std::shared_ptr<const OcrModule>(std::move(module));
}

}  // namespace ql
