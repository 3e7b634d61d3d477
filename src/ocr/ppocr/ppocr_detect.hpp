#pragma once
// Text detection with a DB model: where the text lines of an image are, as quadrilaterals.
#include <array>
#include <vector>

#include <opencv2/core.hpp>

#include "core/result.hpp"
#include "ocr/ppocr/ort_model.hpp"

namespace ql::ocr {

struct DetectionParams {
  int padding = 50;                  // white border added before detection
  int max_side = 1920;               // longest side of the image the model sees, before the border
  float box_threshold = 0.3f;        // probability above which a pixel is text
  float box_score_threshold = 0.5f;  // mean probability a region needs to be kept
  float unclip_ratio = 1.6f;         // how far a shrunken region is grown back
  int max_candidates = 1000;
  // Screens are mostly flat panels: the model sees only the part of the image that holds
  // anything besides them (with a margin of flat colour around it), at the scale the whole
  // image would get. Text far from that part's edge comes out as from the whole image.
  bool crop_to_content = true;
};

// Corners in image pixels: top-left, top-right, bottom-right, bottom-left.
using Quad = std::array<cv::Point2f, 4>;

// The part of the image detection needs to see: the smallest rectangle holding every pixel
// that differs from a neighbour, grown by a margin; the whole image when that saves little
// or the image is flat throughout.
cv::Rect content_rect(const cv::Mat& rgb);

// Regions of a probability map (CV_32F, model pixels) as quads in pixels of the image of
// size image_size, following the DB post-processing (threshold, score, unclip, rescale).
std::vector<Quad> boxes_from_probability_map(const cv::Mat& probability, cv::Size image_size,
                                             const DetectionParams& params);

// Runs detection; runtime_seconds grows by the time spent inside the model's run call.
Result<std::vector<Quad>> detect_text(const ort::Model& model, const cv::Mat& rgb,
                                      const DetectionParams& params, double& runtime_seconds);

}  // namespace ql::ocr
