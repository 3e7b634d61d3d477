/*
 * Starts the process's ONNX Runtime environment once, opens a model in it as a session with one
 * input and one output, and runs that session on float data. Each runtime call returns a status
 * that goes through the runtime's check, so a failure leaves the function early with its message.
 * Raw handles from the runtime move into owning Handle objects, which release them on every later
 * return. The environment has to be committed first, since opening, running and reading metadata
 * all reach the function table through it.
 */
#include "ocr/ppocr/ort_model.hpp"

#include <limits>
#include <mutex>

namespace ql::ort {
namespace {

constexpr int kLogLevelError = 3;

Result<std::string> io_name(const Runtime& rt, const Session* session, bool output) {
  std::size_t count = 0;
  const Api& api = rt.api();
  QL_TRY(rt.check(output ? api.SessionGetOutputCount(session, &count)
                         : api.SessionGetInputCount(session, &count)));
  // A run passes exactly one input name and one output name, so a model with any other number is
  // refused when it is opened.
  if (count != 1) {
    return fail(std::string("model has ") + std::to_string(count) +
                (output ? " outputs" : " inputs") + ", expected 1");
  }
  char* name = nullptr;
  QL_TRY(rt.check(output ? api.SessionGetOutputName(session, 0, rt.allocator(), &name)
                         : api.SessionGetInputName(session, 0, rt.allocator(), &name)));
  // The name was allocated by the runtime's allocator; take_text copies it and gives the original
  // back.
  return rt.take_text(name);
}

// Element count of a shape, refusing negative dimensions and overflow.
std::optional<std::size_t> element_count(const std::vector<std::int64_t>& shape) {
  // Starting at 1 makes an empty shape count as one element; {1, 3, 48, 48} gives 6912.
  std::size_t count = 1;
  for (std::int64_t dim : shape) {
    if (dim < 0) return std::nullopt;
    const auto d = static_cast<std::size_t>(dim);
    // Dividing the limit tests for overflow before the multiplication happens. A zero dimension
    // skips the test, which would otherwise divide by zero.
    if (d != 0 && count > std::numeric_limits<std::size_t>::max() / d) return std::nullopt;
    count *= d;
  }
  return count;
}

}  // namespace

Result<std::shared_ptr<const Environment>> commit_environment(const std::string& library_path,
                                                              const std::string& name) {
  // The one environment of the process: ONNX Runtime allows a single one, and it must
  // outlive every session, so it is kept until exit.
  static std::mutex mutex;
  static std::shared_ptr<const Environment> committed;
  // Held through the load as well, so simultaneous first callers wait and then share one
  // environment.
  std::lock_guard lock(mutex);
  if (committed) return committed;

  QL_TRY_ASSIGN(auto runtime, Runtime::load(library_path));
  Env* env = nullptr;
  QL_TRY(runtime->check(runtime->api().CreateEnv(kLogLevelError, name.c_str(), &env)));
  auto environment = std::make_shared<Environment>();
  environment->runtime = runtime;
  environment->env = env;
  environment->library_path = library_path;
  committed = std::move(environment);
  return committed;
}

Result<Model> Model::open(std::shared_ptr<const Environment> environment, const std::string& path,
                          const SessionSettings& settings) {
  const auto& rt = environment->runtime;
  const Api& api = rt->api();

  SessionOptions* raw_options = nullptr;
  QL_TRY(rt->check(api.CreateSessionOptions(&raw_options)));
  // The options are needed only until the session exists; the handle frees them on return.
  Handle<SessionOptions> options(rt, raw_options);
  for (Status* status :
       {api.SetSessionGraphOptimizationLevel(options.get(), settings.graph_optimization_level),
        api.SetIntraOpNumThreads(options.get(), settings.intra_op_threads),
        api.SetInterOpNumThreads(options.get(), settings.inter_op_threads)}) {
    QL_TRY(rt->check(status));
  }

  Model model;
  model.environment_ = environment;
  Session* raw_session = nullptr;
  QL_TRY(rt->check(api.CreateSession(environment->env, path.c_str(), options.get(), &raw_session)));
  model.session_ = Handle<Session>(rt, raw_session);

  MemoryInfo* raw_memory = nullptr;
  QL_TRY(rt->check(api.CreateCpuMemoryInfo(1, 0, &raw_memory)));
  // Kept with the model because every run needs it to describe its input buffer.
  model.memory_ = Handle<MemoryInfo>(rt, raw_memory);

  QL_TRY_ASSIGN(model.input_name_, io_name(*rt, model.session_.get(), false));
  QL_TRY_ASSIGN(model.output_name_, io_name(*rt, model.session_.get(), true));
  return model;
}

Result<Tensor> Model::run(std::span<const float> input,
                          const std::vector<std::int64_t>& shape) const {
  const auto& rt = environment_->runtime;
  const Api& api = rt->api();
  auto expected = element_count(shape);
  // Emptiness is tested separately: a shape such as {1, 3, 0, 32} counts 0 elements and would
  // match an empty input.
  if (!expected || *expected != input.size() || input.empty()) {
    return fail("input tensor does not match its shape");
  }

  Value* raw_input = nullptr;
  // The runtime only reads an input tensor, so lending it the const buffer is safe.
  if (auto ok = rt->check(api.CreateTensorWithDataAsOrtValue(
          memory_.get(), const_cast<float*>(input.data()), input.size_bytes(), shape.data(),
          shape.size(), kElementFloat, &raw_input));
      !ok) {
    return ok.error();
  }
  // This value borrows the caller's buffer without copying it, and is released before run returns.
  Handle<Value> input_value(rt, raw_input);

  const char* input_names[] = {input_name_.c_str()};
  const char* output_names[] = {output_name_.c_str()};
  const Value* inputs[] = {input_value.get()};
  // Starting as null asks the runtime to allocate the output itself.
  Value* raw_output = nullptr;
  if (auto ok = rt->check(
          api.Run(session_.get(), nullptr, input_names, inputs, 1, output_names, 1, &raw_output));
      !ok) {
    return ok.error();
  }
  Tensor tensor;
  // The tensor takes ownership before any check, so each error return below also frees the output.
  tensor.value_ = Handle<Value>(rt, raw_output);
  if (raw_output == nullptr) return fail("model produced no output");

  TensorTypeAndShapeInfo* raw_info = nullptr;
  if (auto ok = rt->check(api.GetTensorTypeAndShape(raw_output, &raw_info)); !ok) {
    return ok.error();
  }
  Handle<TensorTypeAndShapeInfo> info(rt, raw_info);
  std::size_t rank = 0;
  if (auto ok = rt->check(api.GetDimensionsCount(info.get(), &rank)); !ok) return ok.error();
  // Bounds the rank before it sizes the shape vector that GetDimensions fills; a scalar output is
  // refused too.
  if (rank == 0 || rank > 8) return fail("unexpected output rank " + std::to_string(rank));
  tensor.shape_.resize(rank);
  if (auto ok = rt->check(api.GetDimensions(info.get(), tensor.shape_.data(), rank)); !ok) {
    return ok.error();
  }
  auto count = element_count(tensor.shape_);
  if (!count) return fail("output tensor has an invalid shape");
  void* data = nullptr;
  if (auto ok = rt->check(api.GetTensorMutableData(raw_output, &data)); !ok) return ok.error();
  // A null pointer is acceptable only for a tensor with zero elements.
  if (data == nullptr && *count != 0) return fail("output tensor has no data");
  // Points into the buffer owned by value_, so it stays valid when the tensor is moved.
  tensor.data_ = static_cast<const float*>(data);
  tensor.count_ = *count;
  return tensor;
}

Result<std::optional<std::string>> Model::metadata(const std::string& key) const {
  const auto& rt = environment_->runtime;
  const Api& api = rt->api();
  ModelMetadata* raw = nullptr;
  if (auto ok = rt->check(api.SessionGetModelMetadata(session_.get(), &raw)); !ok) {
    return ok.error();
  }
  Handle<ModelMetadata> meta(rt, raw);
  char* value = nullptr;
  if (auto ok = rt->check(api.ModelMetadataLookupCustomMetadataMap(meta.get(), rt->allocator(),
                                                                   key.c_str(), &value));
      !ok) {
    return ok.error();
  }
  // Null means the key is absent. take_text would turn it into an empty text, and the caller could
  // no longer tell a missing key from an empty value.
  if (value == nullptr) return std::optional<std::string>{};
  return std::optional<std::string>{rt->take_text(value)};
}

}  // namespace ql::ort
