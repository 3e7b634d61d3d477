#pragma once
// Greedy CTC decoding of the recogniser's output into text.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace ql::ocr {

// The recogniser's output classes: 0 is the CTC blank, k stands for symbols[k - 1]; the
// last symbol is the space that the model adds after the listed characters.
class CtcDictionary {
 public:
  // One character per line (a trailing line break and CRs are ignored).
  static CtcDictionary from_lines(const std::string& text);
  std::size_t classes() const { return symbols_.size() + 1; }
  std::size_t listed() const { return symbols_.size() - 1; }
  const std::string& symbol(std::size_t index) const { return symbols_[index - 1]; }

 private:
  std::vector<std::string> symbols_;
};

struct Recognition {
  std::string text;
  float confidence = 0.0f;  // mean of the kept maxima; NaN when nothing was kept
};

// Greedy CTC over one sequence of per-step class scores (steps x classes, row-major).
Recognition ctc_decode(std::span<const float> scores, std::size_t steps,
                       const CtcDictionary& dictionary);

}  // namespace ql::ocr
