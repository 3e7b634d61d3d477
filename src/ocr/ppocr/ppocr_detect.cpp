#include "ocr/ppocr/ppocr_detect.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <clipper.hpp>
#include <opencv2/imgproc.hpp>

namespace ql::ocr {
namespace {

constexpr float kMean[3] = {0.485f, 0.456f, 0.406f};
constexpr float kStd[3] = {0.229f, 0.224f, 0.225f};
constexpr float kMinShortSide = 3.0f;
constexpr float kMinUnclippedShortSide = 5.0f;

// A neighbour differing by more than this in some channel is not flat: anti-aliased glyph
// edges differ by far more, a smooth gradient by less.
constexpr int kFlatTolerance = 8;
// Flat colour kept around the content: more than the unclip margin of tall headline text,
// so no box meets the edge of the part the model sees.
constexpr int kContentMargin = 64;
// Below this share of the image's area the part is worth detecting on its own.
constexpr double kWorthwhileShare = 0.8;

int round_down_to_32(float side) {
  const int rounded = static_cast<int>(side / 32.0f) * 32;
  return std::max(32, rounded);
}

// The rectangle's corners ordered top-left, top-right, bottom-right, bottom-left, and its
// shorter side.
Quad ordered_corners(const cv::RotatedRect& rect, float& short_side) {
  cv::Point2f p[4];
  rect.points(p);
  std::sort(p, p + 4, [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
  const auto [tl, bl] = p[0].y <= p[1].y ? std::pair{p[0], p[1]} : std::pair{p[1], p[0]};
  const auto [tr, br] = p[2].y <= p[3].y ? std::pair{p[2], p[3]} : std::pair{p[3], p[2]};
  short_side = std::min(rect.size.width, rect.size.height);
  return {tl, tr, br, bl};
}

// Mean probability inside the quad.
float box_score(const cv::Mat& probability, const Quad& quad) {
  float min_x = quad[0].x, max_x = quad[0].x, min_y = quad[0].y, max_y = quad[0].y;
  for (const auto& p : quad) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  const int w = probability.cols, h = probability.rows;
  const int x0 = std::clamp(static_cast<int>(std::floor(min_x)), 0, w - 1);
  const int x1 = std::clamp(static_cast<int>(std::ceil(max_x)), 0, w - 1);
  const int y0 = std::clamp(static_cast<int>(std::floor(min_y)), 0, h - 1);
  const int y1 = std::clamp(static_cast<int>(std::ceil(max_y)), 0, h - 1);
  cv::Mat mask = cv::Mat::zeros(y1 - y0 + 1, x1 - x0 + 1, CV_8UC1);
  std::vector<cv::Point> polygon;
  for (const auto& p : quad) {
    polygon.emplace_back(static_cast<int>(p.x) - x0, static_cast<int>(p.y) - y0);
  }
  cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(1));
  return static_cast<float>(cv::mean(probability(cv::Rect(x0, y0, mask.cols, mask.rows)), mask)[0]);
}

// Grows the quad outwards by area * ratio / perimeter with round joins.
std::vector<cv::Point> unclip(const Quad& quad, float ratio) {
  double area = 0.0, perimeter = 0.0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& a = quad[i];
    const auto& b = quad[(i + 1) % 4];
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    perimeter += std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y));
  }
  area = std::abs(area) / 2.0;
  if (perimeter <= 0.0) return {};
  const double distance = area * ratio / perimeter;

  ClipperLib::Path path;
  for (const auto& p : quad) {
    path.emplace_back(static_cast<ClipperLib::cInt>(p.x), static_cast<ClipperLib::cInt>(p.y));
  }
  ClipperLib::ClipperOffset offset;
  offset.AddPath(path, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  ClipperLib::Paths grown;
  offset.Execute(grown, distance);
  if (grown.empty()) return {};
  const auto largest =
      std::max_element(grown.begin(), grown.end(), [](const auto& a, const auto& b) {
        return std::abs(ClipperLib::Area(a)) < std::abs(ClipperLib::Area(b));
      });
  std::vector<cv::Point> points;
  for (const auto& p : *largest) {
    points.emplace_back(static_cast<int>(p.X), static_cast<int>(p.Y));
  }
  return points;
}

// The model's input size for the whole image: the padded image under the 1920 rule, each
// side rounded down to a multiple of 32.
cv::Size whole_input_size(cv::Size image, const DetectionParams& params) {
  const int long_side = std::max(image.width, image.height);
  const float target =
      static_cast<float>(std::min(params.max_side, long_side) + 2 * params.padding);
  const float ratio = target / static_cast<float>(long_side + 2 * params.padding);
  return {round_down_to_32(static_cast<float>(image.width + 2 * params.padding) * ratio),
          round_down_to_32(static_cast<float>(image.height + 2 * params.padding) * ratio)};
}

// What the model sees of one axis: pixels [first, first + count) of the image, padded and
// scaled to input columns.
struct AxisWindow {
  int first = 0, count = 0, input = 0;
};

// The window of one axis that holds [from, to) of the image, on the whole image's input
// grid: it starts and ends where the whole image's input has a multiple of 32 (or at the
// image's ends), at the whole image's scale, so that the model sees the part's pixels where
// its strides put them in the whole image.
AxisWindow axis_window(int from, int to, int image, int whole_input, int padding) {
  const double scale = static_cast<double>(whole_input) / (image + 2 * padding);
  // Input position of image pixel x in the whole image: (x + padding) * scale; the part's
  // padding starts padding pixels before its first pixel.
  int start = static_cast<int>(std::floor(from * scale / 32.0)) * 32;
  int end = static_cast<int>(std::ceil((to + 2 * padding) * scale / 32.0)) * 32;
  AxisWindow w;
  w.first = std::clamp(static_cast<int>(std::lround(start / scale)), 0, image);
  if (w.first == 0) start = 0;
  int last = static_cast<int>(std::lround(end / scale)) - 2 * padding;
  if (last >= image || end >= whole_input) {
    last = image;
    end = whole_input;
  }
  w.count = std::max(1, last - w.first);
  w.input = std::max(32, end - start);
  return w;
}

// The pixels that differ from their right or lower neighbour in some channel.
cv::Mat unflat_pixels(const cv::Mat& rgb) {
  cv::Mat unflat = cv::Mat::zeros(rgb.size(), CV_8UC1);
  const auto mark = [&](cv::Rect from, cv::Rect to) {
    cv::Mat difference, channels[3], widest;
    cv::absdiff(rgb(from), rgb(to), difference);
    cv::split(difference, channels);
    cv::max(channels[0], channels[1], widest);
    cv::max(widest, channels[2], widest);
    cv::Mat over = widest > kFlatTolerance;
    cv::Mat target = unflat(from);
    target |= over;
  };
  if (rgb.cols > 1) mark({0, 0, rgb.cols - 1, rgb.rows}, {1, 0, rgb.cols - 1, rgb.rows});
  if (rgb.rows > 1) mark({0, 0, rgb.cols, rgb.rows - 1}, {0, 1, rgb.cols, rgb.rows - 1});
  return unflat;
}

// The model's input: the padded image resized to input, as B, G, R planes.
struct DetectionInput {
  std::vector<float> planes;
  int width = 0;
  int height = 0;
};

DetectionInput sized_detection_input(const cv::Mat& rgb, const DetectionParams& params,
                                     cv::Size input) {
  cv::Mat padded;
  cv::copyMakeBorder(rgb, padded, params.padding, params.padding, params.padding, params.padding,
                     cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));

  DetectionInput in;
  in.width = input.width;
  in.height = input.height;
  cv::Mat resized;
  cv::resize(padded, resized, cv::Size(in.width, in.height), 0, 0, cv::INTER_LINEAR);

  // Every plane value is one of 256 per channel: looking them up spares two divisions per
  // value over a few million values.
  float normalised[3][256];
  for (int c = 0; c < 3; ++c) {
    for (int value = 0; value < 256; ++value) {
      const float v = static_cast<float>(value) / 255.0f;
      normalised[c][value] = (v - kMean[c]) / kStd[c];
    }
  }
  const std::size_t plane = static_cast<std::size_t>(in.width) * in.height;
  in.planes.resize(plane * 3);
  for (int y = 0; y < in.height; ++y) {
    const auto* row = resized.ptr<cv::Vec3b>(y);
    float* blue = in.planes.data() + static_cast<std::size_t>(y) * in.width;
    float* green = blue + plane;
    float* red = green + plane;
    // The model was trained on B, G, R planes; the image is R, G, B.
    for (int x = 0; x < in.width; ++x) {
      blue[x] = normalised[0][row[x][2]];
      green[x] = normalised[1][row[x][1]];
      red[x] = normalised[2][row[x][0]];
    }
  }
  return in;
}

}  // namespace

cv::Rect content_rect(const cv::Mat& rgb) {
  const cv::Rect whole(0, 0, rgb.cols, rgb.rows);
  // Strip by strip, each with the first row of the next for its lower neighbours, so that a
  // large image needs no full-size masks beside it.
  constexpr int kStripRows = 256;
  cv::Rect content;
  for (int y = 0; y < rgb.rows; y += kStripRows) {
    const int rows = std::min(kStripRows + 1, rgb.rows - y);
    cv::Rect found = cv::boundingRect(unflat_pixels(rgb(cv::Rect(0, y, rgb.cols, rows))));
    if (found.empty()) continue;
    found.y += y;
    content = content.empty() ? found : (content | found);
  }
  if (content.empty()) return whole;
  content.x -= kContentMargin;
  content.y -= kContentMargin;
  content.width += 2 * kContentMargin + 1;  // the right or lower neighbour of the last one
  content.height += 2 * kContentMargin + 1;
  content &= whole;
  if (static_cast<double>(content.area()) > kWorthwhileShare * static_cast<double>(whole.area())) {
    return whole;
  }
  return content;
}

std::vector<Quad> boxes_from_probability_map(const cv::Mat& probability, cv::Size image_size,
                                             const DetectionParams& params) {
  cv::Mat bitmap = probability > params.box_threshold;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(bitmap, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

  const float padded_w = static_cast<float>(image_size.width + 2 * params.padding);
  const float padded_h = static_cast<float>(image_size.height + 2 * params.padding);
  const float map_to_padded_x = padded_w / static_cast<float>(probability.cols);
  const float map_to_padded_y = padded_h / static_cast<float>(probability.rows);
  const float max_x = static_cast<float>(std::max(0, image_size.width - 1));
  const float max_y = static_cast<float>(std::max(0, image_size.height - 1));

  std::vector<Quad> boxes;
  const std::size_t count = std::min<std::size_t>(contours.size(), params.max_candidates);
  for (std::size_t i = 0; i < count; ++i) {
    if (contours[i].size() < 3) continue;
    float short_side = 0.0f;
    const Quad quad = ordered_corners(cv::minAreaRect(contours[i]), short_side);
    if (short_side < kMinShortSide) continue;
    if (box_score(probability, quad) < params.box_score_threshold) continue;

    const auto grown = unclip(quad, params.unclip_ratio);
    if (grown.size() < 3) continue;
    Quad box = ordered_corners(cv::minAreaRect(grown), short_side);
    if (short_side < kMinUnclippedShortSide) continue;
    for (auto& p : box) {
      const float px = std::clamp(std::round(p.x * map_to_padded_x), 0.0f, padded_w);
      const float py = std::clamp(std::round(p.y * map_to_padded_y), 0.0f, padded_h);
      p.x = std::clamp(px - static_cast<float>(params.padding), 0.0f, max_x);
      p.y = std::clamp(py - static_cast<float>(params.padding), 0.0f, max_y);
    }
    boxes.push_back(box);
  }
  return boxes;
}

Result<std::vector<Quad>> detect_text(const ort::Model& model, const cv::Mat& rgb,
                                      const DetectionParams& params, double& runtime_seconds) {
  const cv::Size whole_input = whole_input_size(rgb.size(), params);
  cv::Rect part(0, 0, rgb.cols, rgb.rows);
  cv::Size input = whole_input;
  if (const cv::Rect content = params.crop_to_content ? content_rect(rgb) : part; content != part) {
    const AxisWindow x = axis_window(content.x, content.x + content.width, rgb.cols,
                                     whole_input.width, params.padding);
    const AxisWindow y = axis_window(content.y, content.y + content.height, rgb.rows,
                                     whole_input.height, params.padding);
    part = {x.first, y.first, x.count, y.count};
    input = {x.input, y.input};
  }
  const cv::Mat seen = rgb(part);
  const DetectionInput in = sized_detection_input(seen, params, input);
  const auto started = std::chrono::steady_clock::now();
  auto output = model.run(in.planes, {1, 3, in.height, in.width});
  runtime_seconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!output) return output.error();

  const auto& shape = output->shape();
  if (shape.size() != 4 || shape[0] != 1 || shape[1] != 1 || shape[2] < 1 || shape[3] < 1 ||
      shape[2] > in.height * 4 || shape[3] > in.width * 4) {
    return fail("unexpected detection output shape");
  }
  const int rows = static_cast<int>(shape[2]);
  const int cols = static_cast<int>(shape[3]);
  // The map is only read; the header borrows the tensor's buffer for this call.
  const cv::Mat probability(rows, cols, CV_32F, const_cast<float*>(output->data().data()));
  std::vector<Quad> boxes = boxes_from_probability_map(probability, seen.size(), params);
  for (Quad& box : boxes) {
    for (cv::Point2f& p : box)
      p += cv::Point2f(static_cast<float>(part.x), static_cast<float>(part.y));
  }
  return boxes;
}

}  // namespace ql::ocr
