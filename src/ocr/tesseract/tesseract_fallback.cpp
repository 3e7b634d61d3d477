/*
 * Reads several prepared versions of one picture with the system OCR and keeps the text that
 * scores best. for_each_ocr_variant makes each version, checks its size and hands it to a
 * callback; the callback in tesseract_fallback_recognize creates the engine at the first version,
 * reads with it and scores the text by ocr_text_score. The small helpers work on GreyImage, whose
 * rows lie packed without padding. What is left at the end decides between the best text, any text
 * that is not blank, an error and an empty string.
 */
#include "ocr/tesseract/tesseract_fallback.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "core/debug_log.hpp"
#include "core/utf8.hpp"
#include "ocr/image/image_decode.hpp"

namespace ql {
namespace {

using ocr::GreyImage;

constexpr std::size_t kHeadLength = 40;

bool is_ascii_alnum(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

// Ideographs of the Basic Multilingual Plane. Kana and Hangul lie outside these ranges and so add
// nothing to the score.
bool is_ideograph(char32_t c) {
  return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

GreyImage from_mat(const cv::Mat& grey) {
  GreyImage img{static_cast<std::uint32_t>(grey.cols), static_cast<std::uint32_t>(grey.rows), {}};
  img.pixels.resize(static_cast<std::size_t>(img.width) * img.height);
  // Copied row by row because a cv::Mat may have padding between rows, while GreyImage has none.
  for (int y = 0; y < grey.rows; ++y) {
    std::copy_n(grey.ptr<uchar>(y), grey.cols,
                img.pixels.begin() + static_cast<std::ptrdiff_t>(y) * grey.cols);
  }
  return img;
}

// Each pixel the darkest of its three channels.
GreyImage darkest_channel(const cv::Mat& rgb) {
  // Coloured text on white keeps its full contrast this way: pure red (255, 0, 0) becomes 0, as
  // dark as black, against 255.
  GreyImage img{static_cast<std::uint32_t>(rgb.cols), static_cast<std::uint32_t>(rgb.rows), {}};
  img.pixels.resize(static_cast<std::size_t>(img.width) * img.height);
  std::size_t at = 0;
  for (int y = 0; y < rgb.rows; ++y) {
    const auto* row = rgb.ptr<cv::Vec3b>(y);
    for (int x = 0; x < rgb.cols; ++x)
      img.pixels[at++] = std::min({row[x][0], row[x][1], row[x][2]});
  }
  return img;
}

// The clamp comes before the cast, since converting a double outside the range of the target type
// is undefined: -3 gives 0, 270 gives 255.
std::uint8_t round_clamp(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

// o + 1.2 (o - blur(o)) with a 5-tap Gaussian (sigma 1), the border repeated.
GreyImage sharpen(const GreyImage& img) {
  std::array<double, 5> kernel{};
  double sum = 0.0;
  for (int i = 0; i < 5; ++i) {
    kernel[i] = std::exp(-static_cast<double>((i - 2) * (i - 2)) / 2.0);
    sum += kernel[i];
  }
  // Weights that add up to 1 leave a flat area as it is; they come to about 0.054, 0.244, 0.403,
  // 0.244, 0.054.
  for (double& k : kernel) k /= sum;

  const auto w = static_cast<std::int64_t>(img.width), h = static_cast<std::int64_t>(img.height);
  // The Gaussian is separable, so a pass along the rows and one down the columns equal the full
  // 5x5 blur at 10 products a pixel instead of 25. The values between the passes stay unrounded.
  std::vector<double> across(img.pixels.size());
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      double v = 0.0;
      for (int k = 0; k < 5; ++k) {
        const std::int64_t sx = std::clamp<std::int64_t>(x + k - 2, 0, w - 1);
        v += kernel[k] * img.pixels[static_cast<std::size_t>(y * w + sx)];
      }
      across[static_cast<std::size_t>(y * w + x)] = v;
    }
  }
  GreyImage out = img;
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      double v = 0.0;
      for (int k = 0; k < 5; ++k) {
        const std::int64_t sy = std::clamp<std::int64_t>(y + k - 2, 0, h - 1);
        v += kernel[k] * across[static_cast<std::size_t>(sy * w + x)];
      }
      const std::size_t at = static_cast<std::size_t>(y * w + x);
      const auto blurred = static_cast<float>(round_clamp(v));
      const auto o = static_cast<float>(img.pixels[at]);
      // Pushes a pixel away from its surroundings: 100 with a blur of 120 becomes 76, and 200 with
      // a blur of 150 would be 260 and stops at 255.
      out.pixels[at] = round_clamp(o + 1.2f * (o - blurred));
    }
  }
  return out;
}

// The threshold itself goes to black, matching otsu_threshold, which counts its level among the
// dark pixels.
GreyImage binarise(const GreyImage& img, int threshold) {
  GreyImage out = img;
  for (std::uint8_t& p : out.pixels) p = p > threshold ? 255 : 0;
  return out;
}

GreyImage invert(const GreyImage& img) {
  GreyImage out = img;
  for (std::uint8_t& p : out.pixels) p = static_cast<std::uint8_t>(255 - p);
  return out;
}

// The size an enlargement by s produces (the rule of upscale_for_ocr).
std::pair<std::uint32_t, std::uint32_t> enlarged_size(const GreyImage& img, float s) {
  // Must agree with upscale_for_ocr, because the size limit is checked on this result before the
  // copy is made. Written as a negation so that a NaN factor also means no enlargement. Only the
  // width is capped; the height may grow freely and is left to fits.
  if (!(s > 1.001f)) return {img.width, img.height};
  const std::uint32_t width = std::max(
      std::min(ocr::round_to_u32(static_cast<float>(img.width) * s), ocr::kMaxUpscaledWidth),
      std::min(std::max<std::uint32_t>(img.width, 1), ocr::kMaxUpscaledWidth));
  const std::uint32_t height = std::max(
      {ocr::round_to_u32(static_cast<float>(img.height) * s), img.height, std::uint32_t{1}});
  return {width, height};
}

// Takes the source pixel under the centre of each target pixel, in 64-bit integers: from width 2
// to 4, the targets 0, 1, 2, 3 read the sources 0, 0, 1, 1. No new grey levels arise, so a
// binarised image stays black and white.
GreyImage nearest_resize(const GreyImage& img, std::uint32_t width, std::uint32_t height) {
  GreyImage out{width, height,
                std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 255)};
  if (img.width == 0 || img.height == 0) return out;
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto sy =
        std::min<std::uint64_t>(img.height - 1, (2ull * y + 1) * img.height / (2ull * height));
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto sx =
          std::min<std::uint64_t>(img.width - 1, (2ull * x + 1) * img.width / (2ull * width));
      out.pixels[static_cast<std::size_t>(y) * width + x] =
          img.at(static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy));
    }
  }
  return out;
}

// Looks for two neighbours that differ; finding none means one colour. An image without pixels
// counts as flat too.
bool is_flat(const GreyImage& img) {
  return std::adjacent_find(img.pixels.begin(), img.pixels.end(), std::not_equal_to<>()) ==
         img.pixels.end();
}

// 4032x4032 just passes, as 4096x4096 with the border; one more column does not.
bool fits(std::uint64_t width, std::uint64_t height) {
  // The white border is part of what the engine reads.
  return (width + 64) * (height + 64) <= kMaxTesseractPixels;
}

}  // namespace

// Lone characters are typical of noise and score nothing. "ab 中 文 x" gives 1 + 1 for the letters,
// 2 + 2 for the ideographs paired across the space and 0 for the single x, so 6.
std::uint64_t ocr_text_score(std::string_view text) {
  const std::vector<char32_t> c = decode_utf8(text);
  std::uint64_t score = 0;
  const std::size_t n = c.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (is_ascii_alnum(c[i])) {
      if ((i > 0 && is_ascii_alnum(c[i - 1])) || (i + 1 < n && is_ascii_alnum(c[i + 1])))
        score += 1;
    } else if (is_ideograph(c[i])) {
      bool paired = false;
      // Only the nearest character that is not white space decides; the loop below looks the other
      // way if this side gave no pair.
      for (std::size_t j = i; j-- > 0;) {
        if (is_white_space(c[j])) continue;
        paired = is_ideograph(c[j]);
        break;
      }
      for (std::size_t j = i + 1; !paired && j < n; ++j) {
        if (is_white_space(c[j])) continue;
        paired = is_ideograph(c[j]);
        break;
      }
      if (paired) score += 2;
    }
  }
  return score;
}

// Tries each level as the last of the dark class and keeps the one with the largest variance
// between the classes. With two pixels at 10 and two at 200, level 10 scores 2 * 2 * 190² =
// 144400; the levels up to 199 only tie, and the strict comparison keeps 10.
int otsu_threshold(const GreyImage& img) {
  std::array<std::uint64_t, 256> histogram{};
  for (std::uint8_t p : img.pixels) ++histogram[p];
  const std::uint64_t total =
      static_cast<std::uint64_t>(img.width) * std::max<std::uint32_t>(img.height, 1);
  double sum = 0.0;
  for (int v = 0; v < 256; ++v) sum += static_cast<double>(v) * static_cast<double>(histogram[v]);
  int threshold = 128;
  double best = 0.0;
  std::uint64_t weight_back = 0;
  double sum_back = 0.0;
  for (int v = 0; v < 256; ++v) {
    weight_back += histogram[v];
    if (weight_back == 0) continue;
    // No pixel is left for the bright class, whose mean would divide by zero. A flat image ends
    // here with the initial 128.
    if (weight_back >= total) break;
    const std::uint64_t weight_fore = total - weight_back;
    sum_back += static_cast<double>(v) * static_cast<double>(histogram[v]);
    const double mean_back = sum_back / static_cast<double>(weight_back);
    const double mean_fore = (sum - sum_back) / static_cast<double>(weight_fore);
    const double between = static_cast<double>(weight_back) * static_cast<double>(weight_fore) *
                           (mean_back - mean_fore) * (mean_back - mean_fore);
    if (between > best) {
      threshold = v;
      best = between;
    }
  }
  return threshold;
}

std::size_t for_each_ocr_variant(const cv::Mat& rgb, const VariantReader& read) {
  std::size_t skipped = 0;
  const GreyImage grey = from_mat(ocr::luminance(rgb));
  const std::uint32_t w = grey.width, h = grey.height;
  const GreyImage stretched = ocr::stretch_contrast(grey);
  // Aims at a width of 1400 within the factors 1.5 to 3: 400 wide gives 3, 700 gives 2, 1300 gives
  // 1.5. From 1400 on the picture keeps its size.
  const float s =
      w <= 1399 ? std::min(3.0f, std::max(1.5f, 1400.0f / static_cast<float>(w))) : 1.0f;

  // The engine reads the padded pixels where they lie; each variant is dropped once read.
  // A picture of one flat colour holds no text, but its edge against the white border reads
  // as "| |": such a variant is not read at all.
  const auto read_prepared = [&](const GreyImage& img) {
    if (is_flat(img)) return;
    GreyImage padded = ocr::pad_white_border(img);
    // The Mat only points at these pixels, so padded has to live until read returns.
    read(cv::Mat(static_cast<int>(padded.height), static_cast<int>(padded.width), CV_8UC1,
                 padded.pixels.data()));
  };
  // Sizes are checked before any enlarged copy is made.
  const auto read_enlarged = [&](const GreyImage& img, float factor) {
    const auto [ew, eh] = enlarged_size(img, factor);
    if (!fits(ew, eh)) {
      ++skipped;
      return;
    }
    read_prepared(ocr::upscale_for_ocr(img, factor));
  };

  if (w <= 1399) read_enlarged(stretched, 2.0f);
  if (is_flat(grey)) {
    // Nothing to read in any variant; the unpadded colour picture is not read either.
  } else if (fits(w, h)) {
    read(rgb);
  } else {
    ++skipped;
  }
  read_enlarged(stretched, s);
  // The grey copies share the size of the picture, so this one result serves both the sharpened
  // and the binarised variant.
  const auto [vw, vh] = enlarged_size(stretched, s);
  if (fits(vw, vh)) {
    read_prepared(ocr::upscale_for_ocr(sharpen(ocr::stretch_contrast(darkest_channel(rgb))), s));
  } else {
    ++skipped;
  }
  // The binarised image is resized by nearest neighbour, to the same size rule.
  if (fits(vw, vh)) {
    // Thresholded before resizing, so the split is found on the picture's own pixels and not on
    // interpolated ones.
    const GreyImage binary = binarise(stretched, otsu_threshold(stretched));
    read_prepared(s == 1.0f ? binary : nearest_resize(binary, vw, vh));
  } else {
    ++skipped;
  }
  // Turns light text on a dark ground into dark text on light.
  read_enlarged(invert(stretched), s);
  return skipped;
}

Result<std::string> tesseract_fallback_recognize(std::string_view bytes,
                                                 const TesseractSetup& setup) {
  return tesseract_fallback_recognize(ocr::decode_image(bytes), setup);
}

Result<std::string> tesseract_fallback_recognize(const ocr::DecodedImage& image,
                                                 const TesseractSetup& setup) {
  // Bytes the decoder cannot read are the one variant, and reading it fails right there.
  if (!image.rgb) return fail("图片解码失败：" + image.rgb.error().message);

  std::string best_text;
  std::uint64_t best_score = 0;
  // Serves text that scores 0, such as punctuation or a single letter, when no variant does
  // better.
  std::optional<std::string> first_non_blank;
  std::string last_error;

  // One engine serves every variant of this call: loading the language data is the costly
  // part, and the engine is reset between images.
  std::unique_ptr<TesseractEngine> engine;
  std::optional<std::string> engine_error;  // creation is tried once per call
  std::size_t i = 0;
  const std::size_t skipped = for_each_ocr_variant(image.rgb.value(), [&](const cv::Mat& variant) {
    // Counts the variants handed over, not the skipped ones, so a number in the log does not
    // always stand for the same preparation.
    const std::size_t number = i++;
    // Created only when a variant arrives: a flat picture never loads language data. After a
    // failed attempt the remaining variants just repeat its error.
    if (!engine && !engine_error) {
      auto created = TesseractEngine::create(setup);
      if (created) {
        engine = std::move(created).value();
      } else {
        engine_error = created.error().message;
      }
    }
    if (!engine) {
      last_error = *engine_error;
      return;
    }
    auto read = engine->recognize(variant);
    if (!read) {
      last_error = read.error().message;
      return;
    }
    const std::string& text = read->text;
    if (!first_non_blank && !trim_white_space(text).empty()) first_non_blank = text;
    const std::uint64_t score = ocr_text_score(text);
    debug_log("ocr variant#" + std::to_string(number) + " score=" + std::to_string(score) +
              " head=" + repair_utf8(first_scalars(text, kHeadLength)));
    // On a tie the earlier variant stays, so the order in for_each_ocr_variant matters. A score of
    // 0 never gets in here.
    if (score > best_score) {
      best_text = text;
      best_score = score;
    }
  });
  // Every variant was over the limit, so none could leave an error of its own. With nothing read
  // and nothing skipped the picture was flat, and the result is an empty text.
  if (i == 0 && skipped > 0) last_error = "图片尺寸过大，无法识别";

  if (best_score > 0) return best_text;
  if (first_non_blank) return *first_non_blank;
  // Reached only if no variant gave more than white space; an error from one variant then
  // outweighs blank reads from others.
  if (!last_error.empty()) return fail(last_error);
  return std::string();
}

}  // namespace ql
