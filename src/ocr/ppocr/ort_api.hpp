#pragma once
// Our own binding of the few ONNX Runtime C entries the OCR engine calls. The library is
// loaded at run time from the OCR folder; nothing of it is linked or included at build time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace ql::ort {

// Opaque runtime handles; only pointers to them ever exist on our side.
struct Status;
struct Env;
struct Session;
struct SessionOptions;
struct RunOptions;
struct Value;
struct MemoryInfo;
struct Allocator;
struct TensorTypeAndShapeInfo;
struct ModelMetadata;

inline constexpr std::uint32_t kApiVersion = 22;
inline constexpr int kElementFloat = 1;

// The entries, by their position in the runtime's function table.
struct Api {
  int (*GetErrorCode)(const Status*);
  const char* (*GetErrorMessage)(const Status*);
  Status* (*CreateEnv)(int log_level, const char* log_id, Env** out);
  Status* (*CreateSession)(const Env*, const char* model_path, const SessionOptions*,
                           Session** out);
  Status* (*CreateSessionFromArray)(const Env*, const void* model, std::size_t length,
                                    const SessionOptions*, Session** out);
  Status* (*Run)(Session*, const RunOptions*, const char* const* input_names,
                 const Value* const* inputs, std::size_t input_count,
                 const char* const* output_names, std::size_t output_count, Value** outputs);
  Status* (*CreateSessionOptions)(SessionOptions** out);
  Status* (*SetSessionGraphOptimizationLevel)(SessionOptions*, int level);
  Status* (*SetIntraOpNumThreads)(SessionOptions*, int threads);
  Status* (*SetInterOpNumThreads)(SessionOptions*, int threads);
  Status* (*SessionGetInputCount)(const Session*, std::size_t* out);
  Status* (*SessionGetOutputCount)(const Session*, std::size_t* out);
  Status* (*SessionGetInputName)(const Session*, std::size_t index, Allocator*, char** out);
  Status* (*SessionGetOutputName)(const Session*, std::size_t index, Allocator*, char** out);
  Status* (*CreateTensorWithDataAsOrtValue)(const MemoryInfo*, void* data, std::size_t bytes,
                                            const std::int64_t* shape, std::size_t rank,
                                            int element_type, Value** out);
  Status* (*GetTensorMutableData)(Value*, void** out);
  Status* (*GetDimensionsCount)(const TensorTypeAndShapeInfo*, std::size_t* out);
  Status* (*GetDimensions)(const TensorTypeAndShapeInfo*, std::int64_t* values, std::size_t count);
  Status* (*GetTensorTypeAndShape)(const Value*, TensorTypeAndShapeInfo** out);
  Status* (*CreateCpuMemoryInfo)(int allocator_type, int memory_type, MemoryInfo** out);
  Status* (*AllocatorFree)(Allocator*, void*);
  Status* (*GetAllocatorWithDefaultOptions)(Allocator** out);
  void (*ReleaseEnv)(Env*);
  void (*ReleaseStatus)(Status*);
  void (*ReleaseMemoryInfo)(MemoryInfo*);
  void (*ReleaseSession)(Session*);
  void (*ReleaseValue)(Value*);
  void (*ReleaseTensorTypeAndShapeInfo)(TensorTypeAndShapeInfo*);
  void (*ReleaseSessionOptions)(SessionOptions*);
  Status* (*SessionGetModelMetadata)(const Session*, ModelMetadata** out);
  Status* (*ModelMetadataLookupCustomMetadataMap)(const ModelMetadata*, Allocator*, const char* key,
                                                  char** out);
  void (*ReleaseModelMetadata)(ModelMetadata*);
};

// The loaded library and its table. Never unloaded: sessions and the environment of the
// process refer into it until the process ends.
class Runtime {
 public:
  // dlopen of the file at path, then the version-22 table. Errors are one-line texts.
  static Result<std::shared_ptr<const Runtime>> load(const std::string& path);

  const Api& api() const { return api_; }
  const std::string& version() const { return version_; }

  // Turns a status into nothing (success) or its message; frees the status.
  Result<void> check(Status* status) const;

  // A text from the runtime's allocator, copied and freed; an empty text for null.
  std::string take_text(char* text) const;

  // The runtime's default allocator (owned by the runtime, never freed).
  Allocator* allocator() const { return allocator_; }

 private:
  Runtime() = default;
  Api api_{};
  std::string version_;
  Allocator* allocator_ = nullptr;  // the default allocator: owned by the runtime
};

// Every handle type with its release entry.
template <typename T>
struct Releaser;

template <typename T>
class Handle {
 public:
  Handle() = default;
  Handle(std::shared_ptr<const Runtime> runtime, T* raw)
      : runtime_(std::move(runtime)), raw_(raw) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : runtime_(std::move(other.runtime_)), raw_(other.raw_) {
    other.raw_ = nullptr;
  }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      runtime_ = std::move(other.runtime_);
      raw_ = other.raw_;
      other.raw_ = nullptr;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  T* get() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  void reset() {
    if (raw_ != nullptr) Releaser<T>::release(runtime_->api(), raw_);
    raw_ = nullptr;
  }

 private:
  std::shared_ptr<const Runtime> runtime_;
  T* raw_ = nullptr;
};

template <>
struct Releaser<Env> {
  static void release(const Api& api, Env* p) { api.ReleaseEnv(p); }
};
template <>
struct Releaser<Session> {
  static void release(const Api& api, Session* p) { api.ReleaseSession(p); }
};
template <>
struct Releaser<SessionOptions> {
  static void release(const Api& api, SessionOptions* p) { api.ReleaseSessionOptions(p); }
};
template <>
struct Releaser<Value> {
  static void release(const Api& api, Value* p) { api.ReleaseValue(p); }
};
template <>
struct Releaser<MemoryInfo> {
  static void release(const Api& api, MemoryInfo* p) { api.ReleaseMemoryInfo(p); }
};
template <>
struct Releaser<TensorTypeAndShapeInfo> {
  static void release(const Api& api, TensorTypeAndShapeInfo* p) {
    api.ReleaseTensorTypeAndShapeInfo(p);
  }
};
template <>
struct Releaser<ModelMetadata> {
  static void release(const Api& api, ModelMetadata* p) { api.ReleaseModelMetadata(p); }
};

}  // namespace ql::ort
