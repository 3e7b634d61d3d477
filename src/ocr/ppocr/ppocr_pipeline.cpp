#include "ocr/ppocr/ppocr_pipeline.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

namespace ql::ocr {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

Result<std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

OcrPoint to_point(const cv::Point2f& p) {
  return {static_cast<std::uint32_t>(std::lround(std::max(0.0f, p.x))),
          static_cast<std::uint32_t>(std::lround(std::max(0.0f, p.y)))};
}

Error setup_failure(const std::string& what) {
  return fail("初始化失败：" + what);
}

}  // namespace

// The models open and agree with the dictionary; the reason of a failure is said as create()
// promises.
Result<std::unique_ptr<PpocrPipeline>> PpocrPipeline::create(
    std::shared_ptr<const ort::Environment> environment, const PipelinePaths& paths, int threads) {
  const ort::SessionSettings settings{2, threads, threads};
  const auto open = [&](const std::string& path) -> Result<ort::Model> {
    auto model = ort::Model::open(environment, path, settings);
    if (!model) return setup_failure(path + ": " + model.error().message);
    return std::move(model).value();
  };
  // Loading a model is mostly the runtime's own graph work on one thread: the three load
  // side by side, and the first recognition waits for the slowest instead of all three.
  auto det_loading = std::async(std::launch::async, open, paths.det);
  auto cls_loading = std::async(std::launch::async, open, paths.cls);
  auto rec_loading = open(paths.rec);
  auto det_loaded = det_loading.get();
  auto cls_loaded = cls_loading.get();
  QL_TRY_ASSIGN(ort::Model det, std::move(det_loaded));
  QL_TRY_ASSIGN(ort::Model cls, std::move(cls_loaded));
  QL_TRY_ASSIGN(ort::Model rec, std::move(rec_loading));

  auto listed = rec.metadata("character");
  if (!listed) return setup_failure(listed.error().message);
  std::string characters;
  if (listed.value()) {
    characters = std::move(*listed.value());
  } else {
    if (!std::filesystem::exists(paths.dictionary)) return fail("模型缺失：" + paths.dictionary);
    auto text = read_text_file(paths.dictionary);
    if (!text) return setup_failure(text.error().message);
    characters = std::move(text).value();
  }
  CtcDictionary dictionary = CtcDictionary::from_lines(characters);

  // One tiny run proves the model, the runtime's table and the dictionary agree before
  // the engine is trusted with real images.
  std::vector<float> probe(3u * 48u * 48u, 0.0f);
  auto output = rec.run(probe, {1, 3, 48, 48});
  if (!output) return setup_failure(output.error().message);
  const auto& shape = output->shape();
  if (shape.size() != 3 || shape[2] != static_cast<std::int64_t>(dictionary.classes())) {
    return setup_failure("the recognition model's " +
                         (shape.size() == 3 ? std::to_string(shape[2]) : std::string("?")) +
                         " classes do not match the " + std::to_string(dictionary.listed()) +
                         " listed characters");
  }
  return std::unique_ptr<PpocrPipeline>(
      new PpocrPipeline(std::move(det), std::move(cls), std::move(rec), std::move(dictionary)));
}

Result<std::vector<OcrTextBox>> PpocrPipeline::run(const cv::Mat& rgb, const PipelineParams& params,
                                                   PipelineTimes* times) const {
  PipelineTimes local;
  PipelineTimes& t = times != nullptr ? *times : local;
  try {
    auto started = Clock::now();
    auto detected = detect_text(det_, rgb, params.detection, t.runtime);
    t.detection += seconds_since(started);
    QL_TRY_ASSIGN(const auto quads, std::move(detected));

    started = Clock::now();
    std::vector<cv::Mat> lines;
    lines.reserve(quads.size());
    for (const Quad& quad : quads) lines.push_back(crop_text_line(rgb, quad));
    auto recognized = recognize_lines(rec_, dictionary_, lines, params.recognition, t.runtime);
    t.recognition += seconds_since(started);
    QL_TRY_ASSIGN(auto read, std::move(recognized));

    std::vector<OcrTextBox> boxes;
    boxes.reserve(quads.size());
    for (std::size_t i = 0; i < quads.size(); ++i) {
      OcrTextBox box;
      for (const auto& p : quads[i]) box.points.push_back(to_point(p));
      box.text = std::move(read[i].text);
      box.score = read[i].confidence;
      boxes.push_back(std::move(box));
    }
    return boxes;
  } catch (const cv::Exception& e) {
    // An image OpenCV cannot process is this call's failure, not the engine's.
    return fail(e.what());
  }
}

}  // namespace ql::ocr
