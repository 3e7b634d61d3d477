// The OCR module's one export; built into libquorlin-ocr.so only, which the program loads on
// its first recognition.
#include "ocr/module/module_engines.hpp"

extern "C" __attribute__((visibility("default"))) void ql_ocr_module_engines(
    const ql::OcrSetup* setup, ql::OcrEngines* engines) {
  *engines = ql::module_ocr_engines(*setup);
}

// The loader finds the export by name; this keeps the two from drifting apart unnoticed.
static_assert(std::is_same_v<decltype(&ql_ocr_module_engines), ql::OcrModuleFactory>);
