#include "ocr/ctc_decode.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ql::ocr {
namespace {

// The index of the first largest score, the one std::max_element finds. The scan runs in
// independent lanes: decoding reads every step's several thousand class scores, and one
// compare chain through them was most of the decoding time.
std::size_t best_class(const float* row, std::size_t classes) {
  // std::max_element keeps a NaN it starts with and passes over later NaNs; the lanes pass
  // over every NaN, so only a leading one needs its own answer.
  if (classes == 0 || std::isnan(row[0])) return 0;
  constexpr std::size_t kLanes = 8;
  float lane[kLanes];
  std::fill(lane, lane + kLanes, -std::numeric_limits<float>::infinity());
  std::size_t i = 0;
  for (; i + kLanes <= classes; i += kLanes) {
    for (std::size_t l = 0; l < kLanes; ++l) lane[l] = row[i + l] > lane[l] ? row[i + l] : lane[l];
  }
  for (; i < classes; ++i) lane[0] = row[i] > lane[0] ? row[i] : lane[0];
  float best = lane[0];
  for (std::size_t l = 1; l < kLanes; ++l) best = lane[l] > best ? lane[l] : best;
  // best is a score of the row (row[0] at least is not NaN), so the search ends in it.
  std::size_t at = 0;
  while (row[at] != best) ++at;
  return at;
}

}  // namespace

CtcDictionary CtcDictionary::from_lines(const std::string& text) {
  CtcDictionary dictionary;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    dictionary.symbols_.push_back(std::move(line));
    start = end + 1;
  }
  dictionary.symbols_.emplace_back(" ");
  return dictionary;
}

Recognition ctc_decode(std::span<const float> scores, std::size_t steps,
                       const CtcDictionary& dictionary) {
  const std::size_t classes = dictionary.classes();
  Recognition out;
  double sum = 0.0;
  std::size_t kept = 0;
  std::size_t previous = 0;
  for (std::size_t t = 0; t < steps; ++t) {
    const float* row = scores.data() + t * classes;
    const std::size_t best = best_class(row, classes);
    if (best != 0 && best != previous) {
      out.text += dictionary.symbol(best);
      sum += row[best];
      ++kept;
    }
    previous = best;
  }
  out.confidence = kept == 0 ? std::numeric_limits<float>::quiet_NaN()
                             : static_cast<float>(sum / static_cast<double>(kept));
  return out;
}

}  // namespace ql::ocr
