#pragma once
// Percentiles of a set of latency samples, in microseconds.
#include <string>
#include <vector>

namespace ql::bench {

struct LatencySummary {
  double p50_us = 0;
  double p99_us = 0;
  double max_us = 0;
};

LatencySummary summarize(std::vector<double> samples_us);
std::string format_us(double us);

}  // namespace ql::bench
