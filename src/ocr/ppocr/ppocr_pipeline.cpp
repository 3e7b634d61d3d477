#include "ocr/ppocr/ppocr_pipeline.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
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

}  // namespace

Result<std::unique_ptr<PpocrPipeline>, PipelineError> PpocrPipeline::create(
    std::shared_ptr<const ort::Environment> environment, const PipelinePaths& paths, int threads) {
  const ort::SessionSettings settings{2, threads, threads};
  const auto open = [&](const std::string& path) -> Result<ort::Model, PipelineError> {
    auto model = ort::Model::open(environment, path, settings);
    if (!model) return PipelineError{path + ": " + model.error().message, std::nullopt};
    return std::move(model).value();
  };
  auto det = open(paths.det);
  if (!det) return det.error();
  auto cls = open(paths.cls);
  if (!cls) return cls.error();
  auto rec = open(paths.rec);
  if (!rec) return rec.error();

  auto listed = rec->metadata("character");
  if (!listed) return PipelineError{listed.error().message, std::nullopt};
  std::string characters;
  if (listed.value()) {
    characters = std::move(*listed.value());
  } else {
    if (!std::filesystem::exists(paths.dictionary)) {
      return PipelineError{"missing " + paths.dictionary, paths.dictionary};
    }
    auto text = read_text_file(paths.dictionary);
    if (!text) return PipelineError{text.error().message, std::nullopt};
    characters = std::move(text).value();
  }
  CtcDictionary dictionary = CtcDictionary::from_lines(characters);

  // One tiny run proves the model, the runtime's table and the dictionary agree before
  // the engine is trusted with real images.
  std::vector<float> probe(3u * 48u * 48u, 0.0f);
  auto output = rec->run(probe, {1, 3, 48, 48});
  if (!output) return PipelineError{output.error().message, std::nullopt};
  const auto& shape = output->shape();
  if (shape.size() != 3 || shape[2] != static_cast<std::int64_t>(dictionary.classes())) {
    return PipelineError{"the recognition model's " +
                             (shape.size() == 3 ? std::to_string(shape[2]) : std::string("?")) +
                             " classes do not match the " + std::to_string(dictionary.listed()) +
                             " listed characters",
                         std::nullopt};
  }
  return std::unique_ptr<PpocrPipeline>(
      new PpocrPipeline(std::move(det).value(), std::move(cls).value(), std::move(rec).value(),
                        std::move(dictionary)));
}

Result<std::vector<OcrTextBox>> PpocrPipeline::run(const cv::Mat& rgb, const PipelineParams& params,
                                                   PipelineTimes* times) const {
  PipelineTimes local;
  PipelineTimes& t = times != nullptr ? *times : local;
  try {
    auto started = Clock::now();
    auto quads = detect_text(det_, rgb, params.detection, t.runtime);
    t.detection += seconds_since(started);
    if (!quads) return quads.error();

    started = Clock::now();
    std::vector<cv::Mat> lines;
    lines.reserve(quads->size());
    for (const Quad& quad : quads.value()) lines.push_back(crop_text_line(rgb, quad));
    auto read = recognize_lines(rec_, dictionary_, lines, params.recognition, t.runtime);
    t.recognition += seconds_since(started);
    if (!read) return read.error();

    std::vector<OcrTextBox> boxes;
    boxes.reserve(quads->size());
    for (std::size_t i = 0; i < quads->size(); ++i) {
      OcrTextBox box;
      for (const auto& p : quads.value()[i]) box.points.push_back(to_point(p));
      box.text = std::move(read.value()[i].text);
      box.score = read.value()[i].confidence;
      boxes.push_back(std::move(box));
    }
    return boxes;
  } catch (const cv::Exception& e) {
    // An image OpenCV cannot process is this call's failure, not the engine's.
    return fail(e.what());
  }
}

}  // namespace ql::ocr
