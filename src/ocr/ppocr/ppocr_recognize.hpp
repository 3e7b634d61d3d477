#pragma once
// Text recognition with a CTC model: the text of each detected line.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "core/result.hpp"
#include "ocr/ppocr/ort_model.hpp"
#include "ocr/ppocr/ppocr_detect.hpp"

namespace ql::ocr {

// The recogniser's output classes: 0 is the CTC blank, k stands for symbols[k - 1]; the
// last symbol is the space that the model adds after the listed characters.
class CtcDictionary {
 public:
  // One character per line (a trailing line break and CRs are ignored).
  static CtcDictionary from_lines(const std::string& text);
  std::size_t classes() const { return symbols_.size() + 1; }
  std::size_t listed() const { return symbols_.size() - 1; }
  const std::string& symbol(std::size_t index) const { return symbols_[index - 1]; }

 private:
  std::vector<std::string> symbols_;
};

struct Recognition {
  std::string text;
  float confidence = 0.0f;  // mean of the kept maxima; NaN when nothing was kept
};

// Greedy CTC over one sequence of per-step class scores (steps x classes, row-major).
Recognition ctc_decode(std::span<const float> scores, std::size_t steps,
                       const CtcDictionary& dictionary);

// The line under the quad, straightened; turned upright when it is much taller than wide.
cv::Mat crop_text_line(const cv::Mat& rgb, const Quad& quad);

struct RecognitionParams {
  int height = 48;
  // Short lines of nearly equal width share a run, which saves the per-run work; long
  // lines run alone, because a run's activations then outgrow the caches and batching
  // them measured slower than one line per run.
  std::size_t max_batch = 6;                          // lines per run
  float max_width_spread = 1.1f;                      // widest / narrowest line of one run
  std::size_t max_batch_elements = 3u * 48u * 1536u;  // input floats of one run
};

// Recognises the lines in runs of similar width. runtime_seconds grows by the time spent
// inside the model's run calls.
Result<std::vector<Recognition>> recognize_lines(const ort::Model& model,
                                                 const CtcDictionary& dictionary,
                                                 const std::vector<cv::Mat>& lines,
                                                 const RecognitionParams& params,
                                                 double& runtime_seconds);

}  // namespace ql::ocr
