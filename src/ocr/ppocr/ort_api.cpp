/*
 * Loads ONNX Runtime from a shared library at run time and reaches it only through its C function
 * table, whose entries are copied by position into a typed struct. Loading runs in a fixed order:
 * open the library, ask its base for the table, bind the entries, then fetch the default allocator
 * through them. The two helpers at the end turn the C side's statuses and allocated strings into
 * C++ values, and both rely on that bound table.
 */
#include "ocr/ppocr/ort_api.hpp"

#include <dlfcn.h>

#include <cstring>

namespace ql::ort {
namespace {

using AnyFn = void (*)();

// Read straight from the library's memory, so the order and types of these two pointers must match
// the C header's OrtApiBase.
struct ApiBase {
  const AnyFn* (*GetApi)(std::uint32_t version);
  const char* (*GetVersionString)();
};

// Reads the entry at a position of the table into a typed pointer. The table is a record
// of function pointers that only ever grows, so positions stay valid across versions.
template <typename Fn>
void bind(const AnyFn* table, std::size_t position, Fn& slot) {
  // The cast checks nothing: a wrong position or signature still compiles and goes wrong only when
  // the entry is called.
  slot = reinterpret_cast<Fn>(table[position]);
}

bool bind_all(const AnyFn* table, Api& api) {
  bind(table, 1, api.GetErrorCode);
  bind(table, 2, api.GetErrorMessage);
  bind(table, 3, api.CreateEnv);
  bind(table, 7, api.CreateSession);
  bind(table, 8, api.CreateSessionFromArray);
  bind(table, 9, api.Run);
  bind(table, 10, api.CreateSessionOptions);
  bind(table, 23, api.SetSessionGraphOptimizationLevel);
  bind(table, 24, api.SetIntraOpNumThreads);
  bind(table, 25, api.SetInterOpNumThreads);
  bind(table, 30, api.SessionGetInputCount);
  bind(table, 31, api.SessionGetOutputCount);
  bind(table, 36, api.SessionGetInputName);
  bind(table, 37, api.SessionGetOutputName);
  bind(table, 49, api.CreateTensorWithDataAsOrtValue);
  bind(table, 51, api.GetTensorMutableData);
  bind(table, 61, api.GetDimensionsCount);
  bind(table, 62, api.GetDimensions);
  bind(table, 65, api.GetTensorTypeAndShape);
  bind(table, 69, api.CreateCpuMemoryInfo);
  bind(table, 76, api.AllocatorFree);
  bind(table, 78, api.GetAllocatorWithDefaultOptions);
  bind(table, 92, api.ReleaseEnv);
  bind(table, 93, api.ReleaseStatus);
  bind(table, 94, api.ReleaseMemoryInfo);
  bind(table, 95, api.ReleaseSession);
  bind(table, 96, api.ReleaseValue);
  bind(table, 99, api.ReleaseTensorTypeAndShapeInfo);
  bind(table, 100, api.ReleaseSessionOptions);
  bind(table, 111, api.SessionGetModelMetadata);
  bind(table, 116, api.ModelMetadataLookupCustomMetadataMap);
  bind(table, 118, api.ReleaseModelMetadata);

  // A null entry means a table shorter than the one asked for: refuse it whole.
  const AnyFn* slots = reinterpret_cast<const AnyFn*>(&api);
  // Walks the struct as a plain array, so Api may hold nothing but function pointers; its size
  // sets the count, which covers added fields too.
  for (std::size_t i = 0; i < sizeof(Api) / sizeof(AnyFn); ++i) {
    if (slots[i] == nullptr) return false;
  }
  return true;
}

}  // namespace

Result<std::shared_ptr<const Runtime>> Runtime::load(const std::string& path) {
  // Never closed: the runtime's threads and sessions live until the process ends.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    return fail(why != nullptr ? why : "cannot load " + path);
  }
  void* symbol = dlsym(library, "OrtGetApiBase");
  if (symbol == nullptr) return fail(path + ": OrtGetApiBase not found");
  auto get_api_base = reinterpret_cast<const ApiBase* (*)()>(symbol);
  const ApiBase* base = get_api_base();
  if (base == nullptr || base->GetApi == nullptr) return fail(path + ": no API base");
  // GetApi returns null when the library is too old for kApiVersion; the version text is read
  // first so that the error can name it.
  const AnyFn* table = base->GetApi(kApiVersion);
  const char* version = base->GetVersionString != nullptr ? base->GetVersionString() : "";
  if (table == nullptr) {
    return fail("ONNX Runtime " + std::string(version) + " does not serve API version " +
                std::to_string(kApiVersion));
  }

  std::shared_ptr<Runtime> runtime(new Runtime());
  if (!bind_all(table, runtime->api_)) return fail("ONNX Runtime API table is incomplete");
  runtime->version_ = version;
  // Has to follow bind_all, since both this call and check go through api_.
  if (auto ok = runtime->check(runtime->api_.GetAllocatorWithDefaultOptions(&runtime->allocator_));
      !ok) {
    return ok.error();
  }
  return std::shared_ptr<const Runtime>(std::move(runtime));
}

// Takes ownership of the status; null means success. The message belongs to the status, so text
// and code are read before the release.
Result<void> Runtime::check(Status* status) const {
  if (status == nullptr) return {};
  const char* message = api_.GetErrorMessage(status);
  std::string text = message != nullptr ? message : "unknown ONNX Runtime error";
  if (text.empty()) text = "ONNX Runtime error " + std::to_string(api_.GetErrorCode(status));
  api_.ReleaseStatus(status);
  return fail(std::move(text));
}

// Takes ownership of a string from allocator_ and frees it once copied; a failed free only has its
// status released, and the copy is still returned.
std::string Runtime::take_text(char* text) const {
  if (text == nullptr) return {};
  std::string copy(text, std::strlen(text));
  if (Status* status = api_.AllocatorFree(allocator_, text)) api_.ReleaseStatus(status);
  return copy;
}

}  // namespace ql::ort
