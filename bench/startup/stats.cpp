/*
 * Sorts its own copy of the samples, then takes each figure by position.
 */
#include "stats.hpp"

#include <algorithm>
#include <cmath>

namespace ql::bench {

Summary summarise(std::vector<double> values) {
  Summary summary;
  if (values.empty()) return summary;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  summary.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  // With 5 runs, 4.5 rounds up to rank 5, so index 4, the maximum, is p90.
  const auto rank = static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(n)));
  summary.p90 = values[std::max<std::size_t>(rank, 1) - 1];
  summary.min = values.front();
  summary.max = values.back();
  return summary;
}

}  // namespace ql::bench
