#pragma once
// The PP-OCR pipeline on ONNX Runtime: detection, then recognition of every detected line.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "core/result.hpp"
#include "ocr/ppocr/ort_model.hpp"
#include "ocr/ppocr/ppocr_detect.hpp"
#include "ocr/ppocr/ppocr_recognize.hpp"

namespace ql::ocr {

struct OcrPoint {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

// One recognised region: its corners in image pixels, its text and the recognition
// confidence (NaN when no character was read).
struct OcrTextBox {
  std::vector<OcrPoint> points;
  std::string text;
  float score = 0.0f;
};

struct PipelineParams {
  DetectionParams detection;
  RecognitionParams recognition;
};

// Where the time of one run went: detection and recognition (each including its own
// pre- and post-processing) and, within them, the runtime's own run calls.
struct PipelineTimes {
  double detection = 0.0;
  double recognition = 0.0;
  double runtime = 0.0;
};

struct PipelinePaths {
  std::string det;
  std::string cls;
  std::string rec;
  std::string dictionary;  // read only when rec.onnx carries no character list
};

class PpocrPipeline {
 public:
  // Fails with the reason in the words of the engine's log: "模型缺失：<file>" for a required
  // file that does not exist, else "初始化失败：<what went wrong>".
  static Result<std::unique_ptr<PpocrPipeline>> create(
      std::shared_ptr<const ort::Environment> environment, const PipelinePaths& paths, int threads);

  // rgb: CV_8UC3, channels R, G, B.
  Result<std::vector<OcrTextBox>> run(const cv::Mat& rgb, const PipelineParams& params,
                                      PipelineTimes* times = nullptr) const;

  const CtcDictionary& dictionary() const { return dictionary_; }

 private:
  PpocrPipeline(ort::Model det, ort::Model cls, ort::Model rec, CtcDictionary dictionary)
      : det_(std::move(det)),
        cls_(std::move(cls)),
        rec_(std::move(rec)),
        dictionary_(std::move(dictionary)) {}
  ort::Model det_;
  ort::Model cls_;  // loaded so a broken file is noticed; lines are never turned
  ort::Model rec_;
  CtcDictionary dictionary_;
};

}  // namespace ql::ocr
