/*
 * Locates the OCR module from the executable's path and wraps it in engine functions that load it
 * on first use. ocr_setup fixes the path once; installed_ocr_engines builds closures that share
 * one ModuleOnDemand, so a single successful load serves them all.
 */
#include "ocr/command/ocr_engines.hpp"

#include <mutex>
#include <system_error>
#include <utility>

#include "core/current_executable.hpp"
#include "ocr/command/ocr_module.hpp"

namespace ql {
namespace fs = std::filesystem;

namespace {

fs::path module_beside(const std::optional<fs::path>& executable) {
  // The empty path is not absolute, so OcrModule::load refuses it and the failure shows up at the
  // first recognition.
  if (!executable) return {};
  const fs::path folder = executable->parent_path();
  const fs::path beside = folder / kOcrModuleFileName;
  const fs::path installed = folder.parent_path() / "lib" / "quorlin" / kOcrModuleFileName;
  std::error_code ec;
  // For /usr/bin/app the second place is /usr/lib/quorlin. It is taken only when it alone exists;
  // with neither present the path beside the executable stands. The error code keeps exists from
  // throwing.
  if (!fs::exists(beside, ec) && fs::exists(installed, ec)) return installed;
  return beside;
}

// The module, loaded by the first caller that needs it; a failed load is tried again by the
// next one, so a module installed later is found without a restart.
class ModuleOnDemand {
 public:
  explicit ModuleOnDemand(OcrSetup setup) : setup_(std::move(setup)) {}

  Result<std::shared_ptr<const OcrModule>> get() {
    // Held through the load, so simultaneous first callers wait for one load instead of each
    // starting their own. The engines themselves run after get has returned, outside the lock.
    std::lock_guard lock(mutex_);
    if (!module_) {
      QL_TRY_ASSIGN(module_, OcrModule::load(setup_.module_file, setup_));
    }
    return module_;
  }

 private:
  std::mutex mutex_;
  const OcrSetup setup_;
  std::shared_ptr<const OcrModule> module_;
};

}  // namespace

OcrSetup ocr_setup(const Environment& environment) {
  std::optional<fs::path> executable = current_executable();
  // Must come before the return below, which moves executable away.
  fs::path module_file = module_beside(executable);
  return {std::move(executable), environment, std::move(module_file)};
}

OcrEngines installed_ocr_engines(const OcrSetup& setup) {
  auto module = std::make_shared<ModuleOnDemand>(setup);
  return {[module](std::string_view bytes) {
            auto loaded = module->get();
            // decode has no way to report an error, so a failed load yields an image with the
            // bytes alone, and local or fallback reports the failure when it asks for the module
            // again.
            return loaded ? (*loaded)->engines().decode(bytes) : OcrImage{bytes, {}, {}};
          },
          [module](const OcrImage& image, Lane lane) -> Result<OcrDetail> {
            QL_TRY_ASSIGN(auto loaded, module->get());
            return loaded->engines().local(image, lane);
          },
          [module](const OcrImage& image) -> Result<std::string> {
            QL_TRY_ASSIGN(auto loaded, module->get());
            return loaded->engines().fallback(image);
          },
          [module](const OcrImage& image) -> Result<OcrLines> {
            QL_TRY_ASSIGN(auto loaded, module->get());
            return loaded->engines().lines(image);
          }};
}

}  // namespace ql
