#pragma once
// Summaries of repeated measurements.
#include <vector>

namespace ql::bench {

struct Summary {
  double median = 0;
  double p90 = 0;  // nearest rank: the smallest value at or above 90 % of the runs
  double min = 0;
  double max = 0;
};

// Summarises `values`; all zeros when there are none.
Summary summarise(std::vector<double> values);

}  // namespace ql::bench
