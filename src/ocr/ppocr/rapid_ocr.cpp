/*
 * Finds the model folder, builds one engine from it and turns the pipeline's text boxes into the
 * detail handed to callers. A recognition takes the engine from the caller's cell, creating and
 * storing it there if the cell is empty, then runs the pipeline under a lane's lock, and the boxes
 * are filtered, sorted and joined into text. Creation failures reach the caller as one fixed
 * message, while the debug log names the step that failed. Failed creations are not stored, so the
 * next call tries again.
 */
#include "ocr/ppocr/rapid_ocr.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/base64.hpp"
#include "core/debug_log.hpp"
#include "core/number_text.hpp"
#include "core/utf8.hpp"
#include "ocr/image/image_decode.hpp"
#include "ocr/ppocr/ort_model.hpp"

namespace ql {
namespace fs = std::filesystem;
namespace {

constexpr const char* kUnavailable = "RapidOCR 引擎不可用";
constexpr const char* kEnvironmentName = "quorlin-ocr";
constexpr int kThreads = 2;
// Inclusive lower bound: a box scoring exactly this value is kept.
constexpr float kMinConfidence = 0.45f;

// The error_code overload keeps a filesystem error, such as a denied directory, from throwing; the
// path then counts as absent.
bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

std::shared_ptr<LocalOcrEngine> OcrEngineCell::get() const {
  std::lock_guard lock(mutex_);
  return engine_;
}

// Two threads can both find the cell empty and each build an engine. The first to store wins, so
// callers must go on with the returned engine, not the one they passed in; otherwise the lane
// locks, which live in the engine, would not be shared.
std::shared_ptr<LocalOcrEngine> OcrEngineCell::store(std::shared_ptr<LocalOcrEngine> engine) {
  std::lock_guard lock(mutex_);
  if (!engine_) engine_ = std::move(engine);
  return engine_;
}

fs::path find_model_folder(const fs::path& executable_dir) {
  const fs::path beside = executable_dir / "resources" / "ocr";
  // For an executable in /app/bin this is /app/Resources/resources/ocr.
  const fs::path bundled = executable_dir.parent_path() / "Resources" / "resources" / "ocr";
  const fs::path working = fs::path("resources") / "ocr";
  if (path_exists(beside)) return beside;
  if (path_exists(bundled)) return bundled;
  if (path_exists(working)) {
    // Made absolute so that a later change of working directory cannot redirect the paths built
    // from it; if that fails the relative path is used.
    std::error_code ec;
    fs::path absolute = fs::absolute(working, ec);
    return ec ? working : absolute;
  }
  return beside;
}

Result<std::shared_ptr<LocalOcrEngine>> create_local_engine(
    const std::optional<fs::path>& executable) {
  // A bare file name has no parent path, so it fails here just as an unknown executable does.
  if (!executable || !executable->has_parent_path()) return fail(kUnavailable);
  return create_local_engine_in(find_model_folder(executable->parent_path()));
}

Result<std::shared_ptr<LocalOcrEngine>> create_local_engine_in(const fs::path& folder) {
  const fs::path library = folder / kOrtLibraryName;
  if (!path_exists(library)) {
    debug_log(std::string("rapidocr 运行库缺失（") + kOrtLibraryName + "）：" + library.string());
    return fail(kUnavailable);
  }
  auto environment = ort::commit_environment(library.string(), kEnvironmentName);
  if (!environment) {
    debug_log("onnxruntime 加载失败：" + environment.error().message);
    return fail(kUnavailable);
  }

  const ocr::PipelinePaths paths{(folder / "det.onnx").string(), (folder / "cls.onnx").string(),
                                 (folder / "rec.onnx").string(),
                                 (folder / "ppocr_keys_v1.txt").string()};
  // Checked before the pipeline is created so the log names the missing file. The dictionary is
  // not checked, because it is read only when the recognition model carries no character list.
  for (const std::string* model : {&paths.det, &paths.cls, &paths.rec}) {
    if (!path_exists(*model)) {
      debug_log("rapidocr 模型缺失：" + *model);
      return fail(kUnavailable);
    }
  }

  auto pipeline = ocr::PpocrPipeline::create(environment.value(), paths, kThreads);
  if (!pipeline) {
    debug_log("rapidocr " + pipeline.error().message);
    return fail(kUnavailable);
  }
  debug_log("rapidocr 引擎就绪（PP-OCRv4, 懒加载）");
  return std::make_shared<LocalOcrEngine>(std::move(pipeline).value());
}

// y comes first because pairs compare their first member first: corners (10, 20) and (50, 18) give
// (18, 10), which sorts above a box starting at y 19 whatever its x.
std::pair<std::uint32_t, std::uint32_t> ocr_box_sort_key(const std::vector<ocr::OcrPoint>& points) {
  if (points.empty()) return {0, 0};
  std::uint32_t min_x = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t min_y = min_x;
  for (const auto& p : points) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
  }
  return {min_y, min_x};
}

OcrDetail ocr_detail_from_boxes(std::vector<ocr::OcrTextBox> boxes, std::uint32_t width,
                                std::uint32_t height) {
  std::vector<ocr::OcrTextBox> kept;
  for (auto& box : boxes) {
    // A NaN confidence fails this comparison and is dropped with the unsure ones.
    if (!(box.score >= kMinConfidence)) continue;
    box.text = trim_white_space(box.text);
    if (box.text.empty()) continue;
    kept.push_back(std::move(box));
  }
  // Stable, so boxes with equal keys keep the order the pipeline gave them.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    return ocr_box_sort_key(a.points) < ocr_box_sort_key(b.points);
  });

  OcrDetail detail;
  for (auto& box : kept) {
    OcrBlock block;
    block.text = std::move(box.text);
    block.score = box.score;
    if (!box.points.empty()) {
      std::uint32_t min_x = box.points[0].x, max_x = min_x;
      std::uint32_t min_y = box.points[0].y, max_y = min_y;
      for (const auto& p : box.points) {
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
      }
      block.x = min_x;
      block.y = min_y;
      // Corners spanning x 10 to 50 give width 40; the floor of 1 keeps a box whose corners share
      // one x from having no width.
      block.width = std::max<std::uint32_t>(max_x - min_x, 1);
      block.height = std::max<std::uint32_t>(max_y - min_y, 1);
    }
    if (!detail.fullText.empty() || !detail.blocks.empty()) detail.fullText += '\n';
    detail.fullText += block.text;
    detail.blocks.push_back(std::move(block));
  }
  detail.imgW = width;
  detail.imgH = height;
  return detail;
}

void attach_image_data(OcrDetail& detail, std::string_view bytes) {
  detail.imageB64 = "data:image/png;base64," + base64_encode(bytes);
}

Result<OcrDetail> rapid_ocr_recognize(OcrEngineCell& cell,
                                      const std::optional<fs::path>& executable,
                                      std::string_view bytes, ocr::PipelineTimes* times) {
  return rapid_ocr_recognize(cell, executable, ocr::decode_image(bytes), ImageData::attached,
                             times);
}

Result<OcrDetail> rapid_ocr_recognize(OcrEngineCell& cell,
                                      const std::optional<fs::path>& executable,
                                      const ocr::DecodedImage& image, ImageData image_data,
                                      ocr::PipelineTimes* times, Lane lane) {
  // The cell's lock is not held during creation, so get() in other threads does not wait for the
  // models to load.
  std::shared_ptr<LocalOcrEngine> engine = cell.get();
  if (!engine) {
    QL_TRY_ASSIGN(auto created, create_local_engine(executable));
    engine = cell.store(std::move(created));
  }

  const std::string_view bytes = image.bytes;
  const Result<cv::Mat>& rgb = image.rgb;
  // Tested after the engine is obtained, so an unavailable engine is reported ahead of an
  // undecodable image.
  if (!rgb) return fail("图片解码失败：" + rgb.error().message);
  const auto width = static_cast<std::uint32_t>(rgb->cols);
  const auto height = static_cast<std::uint32_t>(rgb->rows);
  // Started before the lane's lock is taken, so the logged seconds include the wait for earlier
  // recognitions.
  const auto started = std::chrono::steady_clock::now();

  // Two layers of failure come back: an empty optional means a poisoned engine, while an inference
  // error travels in the inner Result and leaves the engine usable. Only an exception leaving the
  // lambda poisons it.
  auto outcome = engine->with_pipeline(
      [&](const ocr::PpocrPipeline& pipeline) -> Result<OcrDetail> {
        auto boxes = pipeline.run(rgb.value(), ocr::PipelineParams{}, times);
        if (!boxes) return fail("RapidOCR 推理失败：" + boxes.error().message);
        OcrDetail detail = ocr_detail_from_boxes(std::move(boxes).value(), width, height);
        if (image_data == ImageData::attached) attach_image_data(detail, bytes);
        const float seconds =
            std::chrono::duration<float>(std::chrono::steady_clock::now() - started).count();
        debug_log("rapidocr detail done in " + fixed_decimals(seconds, 2) +
                  "s blocks=" + std::to_string(detail.blocks.size()) +
                  " chars=" + std::to_string(count_scalars(detail.fullText)));
        return detail;
      },
      lane);
  if (!outcome) return fail("RapidOCR 锁不可用");
  return std::move(*outcome);
}

}  // namespace ql
