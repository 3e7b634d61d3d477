#pragma once
// One ONNX model with a single float input and a single float output, and the process's
// one ONNX Runtime environment that every model is created in.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "ocr/ppocr/ort_api.hpp"

namespace ql::ort {

// The runtime and its environment, committed once per process and never released.
struct Environment {
  std::shared_ptr<const Runtime> runtime;
  Env* env = nullptr;
  std::string library_path;
};

// Loads the library at library_path and commits the environment named name, unless one is
// committed already (then that one is returned, whatever library it came from). A failed
// attempt commits nothing, so a later call tries again.
Result<std::shared_ptr<const Environment>> commit_environment(const std::string& library_path,
                                                              const std::string& name);

struct SessionSettings {
  int graph_optimization_level = 2;  // extended
  int intra_op_threads = 2;
  int inter_op_threads = 2;
};

// A float tensor produced by a run; the data lives as long as the tensor.
class Tensor {
 public:
  const std::vector<std::int64_t>& shape() const { return shape_; }
  std::span<const float> data() const { return {data_, count_}; }

 private:
  friend class Model;
  Handle<Value> value_;
  std::vector<std::int64_t> shape_;
  const float* data_ = nullptr;
  std::size_t count_ = 0;
};

class Model {
 public:
  static Result<Model> open(std::shared_ptr<const Environment> environment, const std::string& path,
                            const SessionSettings& settings);

  // Runs the model on one float tensor. The input must hold exactly the shape's element
  // count; the output's shape and size are checked before it is handed out.
  Result<Tensor> run(std::span<const float> input, const std::vector<std::int64_t>& shape) const;

  // A value of the model's custom metadata; nullopt when the key is absent.
  Result<std::optional<std::string>> metadata(const std::string& key) const;

  const std::string& input_name() const { return input_name_; }
  const std::string& output_name() const { return output_name_; }

 private:
  Model() = default;
  std::shared_ptr<const Environment> environment_;
  Handle<Session> session_;
  Handle<MemoryInfo> memory_;
  std::string input_name_;
  std::string output_name_;
};

}  // namespace ql::ort
