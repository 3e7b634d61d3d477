#pragma once
// Text recognition with a CTC model: the text of each detected line.
#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

#include "core/result.hpp"
#include "ocr/ppocr/ctc_decode.hpp"
#include "ocr/ppocr/ort_model.hpp"
#include "ocr/ppocr/ppocr_detect.hpp"

namespace ql::ocr {

// The line under the quad, straightened; turned upright when it is much taller than wide.
cv::Mat crop_text_line(const cv::Mat& rgb, const Quad& quad);

// 2 where the process can use four cores or more (its CPU affinity and quota), else 1.
std::size_t default_concurrent_runs();

struct RecognitionParams {
  int height = 48;
  // Short lines of nearly equal width share a run, which saves the per-run work; long
  // lines run alone, because a run's activations then outgrow the caches and batching
  // them measured slower than one line per run.
  std::size_t max_batch = 6;                          // lines per run
  float max_width_spread = 1.1f;                      // widest / narrowest line of one run
  std::size_t max_batch_elements = 3u * 48u * 1536u;  // input floats of one run
  // Runs handed to the model at once. A run keeps the session's threads busy only part of
  // its time (the layers of a narrow line split poorly); a second run fills the gaps where
  // the machine has cores to spare, and only costs where it has two or fewer.
  std::size_t concurrent_runs = default_concurrent_runs();
  SpaceRule spaces;
};

// Recognises the lines in runs of similar width, concurrent_runs of them at a time.
// runtime_seconds grows by the time during which some run was inside the model.
Result<std::vector<Recognition>> recognize_lines(const ort::Model& model,
                                                 const CtcDictionary& dictionary,
                                                 const std::vector<cv::Mat>& lines,
                                                 const RecognitionParams& params,
                                                 double& runtime_seconds);

}  // namespace ql::ocr
