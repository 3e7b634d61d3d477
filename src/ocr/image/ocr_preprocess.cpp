/*
 * Makes variants of a grey image for text recognition: contrast stretched between percentiles,
 * size enlarged by Lanczos resampling, or a white frame added. Each operation leaves its input
 * untouched and returns a new image, so they share no state and can be chained. The enlargement is
 * separable: lanczos_taps works out the weights for one axis, and upscale_for_ocr applies them
 * down the columns and then along the rows.
 */
#include "ocr/image/ocr_preprocess.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ql::ocr {
namespace {

constexpr float kLanczosWindow = 3.0f;

// The centre is answered apart because the general formula would give 0/0, a NaN that spreads
// through the whole weighted sum.
float sinc(float x) {
  if (x == 0.0f) return 1.0f;
  const float a = x * std::numbers::pi_v<float>;
  return std::sin(a) / a;
}

float lanczos3(float x) {
  return std::abs(x) < kLanczosWindow ? sinc(x) * sinc(x / kLanczosWindow) : 0.0f;
}

// Clamping comes before the cast because converting a float outside the target's range is
// undefined, and Lanczos sums can fall below 0 or rise above 255.
std::uint8_t clamp_round(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

// For each output position along one axis: the first input index and the normalised
// weights of the inputs it reads.
struct Taps {
  std::uint32_t first = 0;
  std::vector<float> weights;
};

// Needs in_size of at least 1, since last_index would otherwise be -1 and the clamps would get
// reversed bounds. When enlarging, scale stays 1 and the kernel reaches 3 input pixels each way;
// when shrinking, as with a 4000-pixel width held to 2600, it widens with the ratio so that no
// input pixel is skipped.
std::vector<Taps> lanczos_taps(std::uint32_t in_size, std::uint32_t out_size) {
  const float ratio = static_cast<float>(in_size) / static_cast<float>(out_size);
  const float scale = std::max(1.0f, ratio);
  const float support = kLanczosWindow * scale;
  std::vector<Taps> taps(out_size);
  for (std::uint32_t out = 0; out < out_size; ++out) {
    // Pixel centres lie at half positions. From 100 to 200 pixels the ratio is 0.5, so output 0
    // has centre 0.25, left is -3 clamped to 0 and right is 4: inputs 0 to 3 are read.
    const float centre = (static_cast<float>(out) + 0.5f) * ratio;
    const auto last_index = static_cast<std::int64_t>(in_size) - 1;
    const std::int64_t left = std::clamp(static_cast<std::int64_t>(std::floor(centre - support)),
                                         std::int64_t{0}, last_index);
    // Exclusive end, kept at least one past left so that every output has a tap.
    const std::int64_t right = std::clamp(static_cast<std::int64_t>(std::ceil(centre + support)),
                                          left + 1, static_cast<std::int64_t>(in_size));
    Taps& t = taps[out];
    t.first = static_cast<std::uint32_t>(left);
    float sum = 0.0f;
    for (std::int64_t i = left; i < right; ++i) {
      const float w = lanczos3((static_cast<float>(i) - (centre - 0.5f)) / scale);
      t.weights.push_back(w);
      sum += w;
    }
    // At the edges part of the kernel is cut off; dividing by the sum keeps flat areas at their
    // own brightness there.
    if (sum != 0.0f) {
      for (float& w : t.weights) w /= sum;
    }
  }
  return taps;
}

}  // namespace

std::uint32_t round_to_u32(double value) {
  // Written as a negation so that NaN also lands here; the limits are tested before the cast,
  // which is undefined for values that do not fit.
  if (!(value > 0.0)) return 0;
  const double r = std::round(value);
  if (r >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

GreyImage stretch_contrast(const GreyImage& img) {
  std::array<std::uint64_t, 256> histogram{};
  for (std::uint8_t p : img.pixels) ++histogram[p];
  const std::uint64_t total =
      static_cast<std::uint64_t>(img.width) * std::max<std::uint32_t>(img.height, 1);
  const std::uint64_t low_count = total / 100;
  std::uint64_t high_count = total * 99 / 100;
  // With a total of 0 or 1 the division gives 0, which would make value 0 the upper bound before a
  // pixel was counted.
  if (high_count == 0) high_count = 1;

  int lo = 0, hi = 255;
  bool lo_found = false, hi_found = false;
  std::uint64_t accumulated = 0;
  for (int v = 0; v < 256; ++v) {
    accumulated += histogram[v];
    if (!lo_found && accumulated >= low_count) lo = v, lo_found = true;
    if (!hi_found && accumulated >= high_count) hi = v, hi_found = true;
  }

  GreyImage out = img;
  // Nearly flat images stay as they are, which also keeps span above zero. With lo 50 and hi 200,
  // a pixel of 125 becomes 75 / 150 * 255 = 127.5, rounded to 128.
  if (hi > lo + 8) {
    const float span = static_cast<float>(hi - lo);
    for (std::uint8_t& p : out.pixels) {
      if (p < lo) {
        p = 0;
      } else if (p > hi) {
        p = 255;
      } else {
        p = clamp_round(static_cast<float>(p - lo) / span * 255.0f);
      }
    }
  }
  return out;
}

GreyImage upscale_for_ocr(const GreyImage& img, float factor) {
  if (!(factor > 1.001f)) return img;
  const std::uint32_t min_width = std::max<std::uint32_t>(img.width, 1);
  // Only the width is capped, and the height still follows factor: 1000 x 500 at factor 3 gives
  // 2600 x 1500. An input already wider than the cap is narrowed to it.
  const std::uint32_t width =
      std::max(std::min(round_to_u32(static_cast<float>(img.width) * factor), kMaxUpscaledWidth),
               std::min(min_width, kMaxUpscaledWidth));
  const std::uint32_t height = std::max(
      {round_to_u32(static_cast<float>(img.height) * factor), img.height, std::uint32_t{1}});
  GreyImage out{width, height,
                std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 255)};
  if (img.width == 0 || img.height == 0) return out;

  // Vertical pass into floating point, then horizontal with rounding.
  const auto rows = lanczos_taps(img.height, height);
  // Input width by output height. Keeping floats between the passes avoids rounding twice and
  // clipping overshoot too early.
  std::vector<float> tall(static_cast<std::size_t>(img.width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const Taps& t = rows[y];
    for (std::uint32_t x = 0; x < img.width; ++x) {
      float sum = 0.0f;
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        sum +=
            t.weights[k] * static_cast<float>(img.at(x, t.first + static_cast<std::uint32_t>(k)));
      }
      tall[static_cast<std::size_t>(y) * img.width + x] = sum;
    }
  }
  const auto columns = lanczos_taps(img.width, width);
  for (std::uint32_t y = 0; y < height; ++y) {
    const float* row = tall.data() + static_cast<std::size_t>(y) * img.width;
    for (std::uint32_t x = 0; x < width; ++x) {
      const Taps& t = columns[x];
      float sum = 0.0f;
      for (std::size_t k = 0; k < t.weights.size(); ++k) sum += t.weights[k] * row[t.first + k];
      out.pixels[static_cast<std::size_t>(y) * width + x] = clamp_round(sum);
    }
  }
  return out;
}

GreyImage pad_white_border(const GreyImage& img) {
  constexpr std::uint32_t kBorder = 32;
  GreyImage out{img.width + 2 * kBorder, img.height + 2 * kBorder, {}};
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 255);
  for (std::uint32_t y = 0; y < img.height; ++y) {
    // Input row y lands in row y + 32 from column 32 on, so a 100 x 40 image sits inside one of
    // 164 x 104.
    std::copy_n(
        img.pixels.begin() + static_cast<std::ptrdiff_t>(y) * img.width, img.width,
        out.pixels.begin() + static_cast<std::ptrdiff_t>(y + kBorder) * out.width + kBorder);
  }
  return out;
}

}  // namespace ql::ocr
