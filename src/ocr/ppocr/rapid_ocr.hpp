#pragma once
// The local OCR engine: PP-OCR models on ONNX Runtime, created on first use and kept in a
// cell its user owns; one recognition of each lane at a time.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/lane.hpp"
#include "core/result.hpp"
#include "ocr/image/image_decode.hpp"
#include "ocr/ppocr/ocr_detail.hpp"
#include "ocr/ppocr/ppocr_pipeline.hpp"

namespace ql {

inline constexpr const char* kOrtLibraryName = "libonnxruntime.so.1";

// The pipeline behind a lock per lane: queued recognitions (dropped, pasted images) run one at
// a time, and a first-lane one (a screenshot, bounded by the screen's size) runs beside them
// rather than after every one queued before it. The pipeline's run reads only what it was
// created with, so two runs share it safely. A recognition that ends abnormally while holding
// a lock poisons the engine for the rest of the process.
class LocalOcrEngine {
 public:
  explicit LocalOcrEngine(std::unique_ptr<ocr::PpocrPipeline> pipeline)
      : pipeline_(std::move(pipeline)) {}
  LocalOcrEngine(const LocalOcrEngine&) = delete;
  LocalOcrEngine& operator=(const LocalOcrEngine&) = delete;

  // Runs fn(pipeline) under the lane's lock; nullopt when the engine is poisoned.
  template <typename F>
  auto with_pipeline(F fn, Lane lane = Lane::queued)
      -> std::optional<decltype(fn(std::declval<const ocr::PpocrPipeline&>()))> {
    std::lock_guard lock(lane == Lane::first ? first_ : queued_);
    if (poisoned_) return std::nullopt;
    try {
      return fn(*pipeline_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

 private:
  std::mutex queued_;
  std::mutex first_;
  std::atomic<bool> poisoned_ = false;
  std::unique_ptr<ocr::PpocrPipeline> pipeline_;
};

// Empty until the first engine is stored, then holding that engine for good.
class OcrEngineCell {
 public:
  std::shared_ptr<LocalOcrEngine> get() const;
  // Stores engine unless one is stored already; returns the stored one.
  std::shared_ptr<LocalOcrEngine> store(std::shared_ptr<LocalOcrEngine> engine);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<LocalOcrEngine> engine_;
};

// The model folder: resources/ocr beside the executable, else Resources/resources/ocr in
// its parent folder, else resources/ocr under the working directory; the first when none
// exists.
std::filesystem::path find_model_folder(const std::filesystem::path& executable_dir);

// Runs the creation steps (library, environment, models) and logs the failing one. The
// executable is where the model folder is looked for; nullopt when it is unknown.
Result<std::shared_ptr<LocalOcrEngine>> create_local_engine(
    const std::optional<std::filesystem::path>& executable);

// The same steps for a given model folder.
Result<std::shared_ptr<LocalOcrEngine>> create_local_engine_in(const std::filesystem::path& folder);

// (smallest y, smallest x) over the corner points; 0 for a box without points.
std::pair<std::uint32_t, std::uint32_t> ocr_box_sort_key(const std::vector<ocr::OcrPoint>& points);

// Keeps the confident, non-blank boxes in reading order and builds the detail of them.
OcrDetail ocr_detail_from_boxes(std::vector<ocr::OcrTextBox> boxes, std::uint32_t width,
                                std::uint32_t height);

// Sets imageB64 to the data address of the recognised bytes: the screenshot shows the image
// from it; the ocr_image job, which answers with the text alone, leaves it out.
void attach_image_data(OcrDetail& detail, std::string_view bytes);
enum class ImageData { attached, left_out };

// Recognises with the engine of the cell, created first when the cell is empty (the model
// folder is looked for beside the executable, see find_model_folder; nullopt for an unknown
// executable fails). times, when given, receives where the pipeline's time went.
Result<OcrDetail> rapid_ocr_recognize(OcrEngineCell& cell,
                                      const std::optional<std::filesystem::path>& executable,
                                      std::string_view bytes, ocr::PipelineTimes* times = nullptr);
Result<OcrDetail> rapid_ocr_recognize(OcrEngineCell& cell,
                                      const std::optional<std::filesystem::path>& executable,
                                      const ocr::DecodedImage& image,
                                      ImageData image_data = ImageData::attached,
                                      ocr::PipelineTimes* times = nullptr,
                                      Lane lane = Lane::queued);

}  // namespace ql
