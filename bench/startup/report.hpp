#pragma once
// What the runs of both programs add up to, and the printed comparison.
#include <map>
#include <string>
#include <vector>

#include "trial.hpp"

namespace ql::bench {

struct Collected {
  struct Group {
    std::vector<double> count, pss_kib, dirty_kib;
  };
  std::vector<double> startup_ms, first_answer_ms, first_paint_ms, pss_kib, dirty_kib;
  std::map<std::string, Group> by_process;
  int runs = 0;
  int clean_exits = 0;
  int killed = 0;
};

// Every run counts towards how the program stops; only measured runs count towards the rest.
void add(Collected& into, const TrialResult& result, bool measured);

// Against the bare window, with every window the program pre-builds already built.
struct Goals {
  double startup_ratio = 1.2;
  double first_answer_ratio = 1.3;
  double first_paint_ratio = 1.3;
  double memory_ratio = 1.3;
};

void print_report(const Program& app, const Collected& app_runs, const Program& bare,
                  const Collected& bare_runs, double settle_seconds, const Goals& goals);

}  // namespace ql::bench
