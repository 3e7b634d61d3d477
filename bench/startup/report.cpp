/*
 * Gathers the figures of single trials into lists of samples and prints them as a comparison of
 * two programs. add() is called once per trial; print_report() then reduces each list to a median
 * and a 90th percentile and divides the app's by the bare window's. Memory stays in KiB until it
 * is printed. The lists can differ in length, because a figure that a run lacked is left out, so
 * equal indexes need not mean the same run.
 */
#include "report.hpp"

#include <cstdio>

#include "stats.hpp"

namespace ql::bench {
namespace {

double mib(double kib) {
  return kib / 1024;
}

// One table cell: a value with its unit, right-aligned under its heading.
std::string cell(double value, const char* unit) {
  // Room for 31 characters; snprintf cuts anything longer and still ends the string.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, unit);
  return text;
}

void print_row(const std::string& label, const Summary& a, const Summary& b, const char* unit,
               double scale) {
  std::printf("  %-22s %13s %13s", label.c_str(), cell(a.median * scale, unit).c_str(),
              cell(a.p90 * scale, unit).c_str());
  if (b.median > 0)
    std::printf(" %13s %13s", cell(b.median * scale, unit).c_str(),
                cell(b.p90 * scale, unit).c_str());
  std::printf("\n");
}

// Divides median by median and p90 by p90; runs are not paired up. Medians of 360 and 300 ms give
// 1.20x. The number is 12 wide and the x makes 13, the width of the columns above.
void print_ratios(const Summary& app_a, const Summary& bare_a, const Summary* app_b,
                  const Summary* bare_b) {
  std::printf("  %-22s %12.2fx %12.2fx", "ratio", app_a.median / bare_a.median,
              app_a.p90 / bare_a.p90);
  if (app_b && bare_b)
    std::printf(" %12.2fx %12.2fx", app_b->median / bare_b->median, app_b->p90 / bare_b->p90);
  std::printf("\n");
}

// Compares the unrounded ratio, so 1.204 against a goal of 1.2 prints as 1.20x and still counts as
// missed. A ratio that is not a number also reads "missed", as every comparison with it is false.
void print_goal(const char* what, double ratio, double goal) {
  std::printf("  %-22s %6.2fx  goal <= %.2fx: %s\n", what, ratio, goal,
              ratio <= goal ? "met" : "missed");
}

// A start-up figure that not every run has: how many runs had it, the medians, the ratios.
void print_timing(const char* what, const Program& app, const std::vector<double>& app_ms,
                  const Program& bare, const std::vector<double>& bare_ms) {
  const Summary app_summary = summarise(app_ms);
  const Summary bare_summary = summarise(bare_ms);
  std::printf("\nStart-up, %s (in %zu and %zu runs)\n", what, app_ms.size(), bare_ms.size());
  std::printf("  %-22s %13s %13s\n", "", "median", "p90");
  print_row(app.label, app_summary, {}, "ms", 1);
  print_row(bare.label, bare_summary, {}, "ms", 1);
  print_ratios(app_summary, bare_summary, nullptr, nullptr);
}

void print_by_process(const Program& program, const Collected& runs) {
  std::printf("  %s\n", program.label.c_str());
  // A process name has samples only from runs in which it appeared. One seen in 3 of 9 runs shows
  // the median of those three, with no zeros for the other six, so the rows need not add up to the
  // tree's total.
  for (const auto& [name, group] : runs.by_process) {
    std::printf("    %-22s %5.0f %9.1f MiB %9.1f MiB  (in %zu of %zu runs)\n", name.c_str(),
                summarise(group.count).median, mib(summarise(group.pss_kib).median),
                mib(summarise(group.dirty_kib).median), group.pss_kib.size(), runs.pss_kib.size());
  }
}

}  // namespace

void add(Collected& into, const TrialResult& result, bool measured) {
  // The counters for stopping come before the check, so ten runs with one warm-up give 10 here and
  // nine samples below.
  ++into.runs;
  into.clean_exits += result.clean_exit ? 1 : 0;
  into.killed += result.killed;
  if (!measured) return;
  into.startup_ms.push_back(result.startup_ms);
  // A missing figure adds no sample; a zero in its place would pull the median down.
  if (result.first_answer_ms) into.first_answer_ms.push_back(*result.first_answer_ms);
  if (result.first_paint_ms) into.first_paint_ms.push_back(*result.first_paint_ms);
  into.pss_kib.push_back(static_cast<double>(result.memory.pss_kib));
  into.dirty_kib.push_back(static_cast<double>(result.memory.dirty_kib));
  for (const auto& [name, group] : result.by_process) {
    // Creates an empty group when the name is met for the first time. Its three lists grow
    // together, so the length of one is the number of runs that had the process.
    Collected::Group& sums = into.by_process[name];
    sums.count.push_back(group.count);
    sums.pss_kib.push_back(static_cast<double>(group.memory.pss_kib));
    sums.dirty_kib.push_back(static_cast<double>(group.memory.dirty_kib));
  }
}

void print_report(const Program& app, const Collected& app_runs, const Program& bare,
                  const Collected& bare_runs, double settle_seconds, const Goals& goals) {
  const Summary app_start = summarise(app_runs.startup_ms);
  const Summary bare_start = summarise(bare_runs.startup_ms);
  const Summary app_pss = summarise(app_runs.pss_kib);
  const Summary bare_pss = summarise(bare_runs.pss_kib);
  const Summary app_dirty = summarise(app_runs.dirty_kib);
  const Summary bare_dirty = summarise(bare_runs.dirty_kib);

  // Each measured run adds exactly one start-up time, so the length of this list is the number of
  // measured runs.
  std::printf("\n%zu measured runs of each program, after one warm-up run each\n",
              app_runs.startup_ms.size());

  std::printf("\nStart-up, exec to main window mapped\n");
  std::printf("  %-22s %13s %13s\n", "", "median", "p90");
  print_row(app.label, app_start, {}, "ms", 1);
  print_row(bare.label, bare_start, {}, "ms", 1);
  print_ratios(app_start, bare_start, nullptr, nullptr);

  // print_timing() summarises the same samples for its table; these summaries serve the goals
  // further down.
  const Summary app_answer = summarise(app_runs.first_answer_ms);
  const Summary bare_answer = summarise(bare_runs.first_answer_ms);
  print_timing("exec to the pages' first answer from native code", app, app_runs.first_answer_ms,
               bare, bare_runs.first_answer_ms);
  const Summary app_paint = summarise(app_runs.first_paint_ms);
  const Summary bare_paint = summarise(bare_runs.first_paint_ms);
  print_timing("exec to the main window's first frame with the page in it", app,
               app_runs.first_paint_ms, bare, bare_runs.first_paint_ms);

  std::printf("\nIdle memory of the whole process tree, %.1f s after mapped\n", settle_seconds);
  std::printf("  %-22s %13s %13s %13s %13s\n", "", "PSS median", "PSS p90", "dirty median",
              "dirty p90");
  // PSS fills the first pair of columns and private dirty memory the second, which is also the
  // order of the ratios below.
  print_row(app.label, app_pss, app_dirty, "MiB", 1.0 / 1024);
  print_row(bare.label, bare_pss, bare_dirty, "MiB", 1.0 / 1024);
  print_ratios(app_pss, bare_pss, &app_dirty, &bare_dirty);
  std::printf(
      "  (dirty: private dirty pages, which other programs mapping the same libraries leave\n"
      "  alone; PSS splits shared pages among every process on the machine that maps them)\n");

  std::printf("\nGoals (ratios of the medians)\n");
  // Only medians decide a goal; the p90 ratios above are for reading. The verdict is printed and
  // not returned, so a missed goal does not reach the caller.
  print_goal("start-up (map)", app_start.median / bare_start.median, goals.startup_ratio);
  print_goal("first answer", app_answer.median / bare_answer.median, goals.first_answer_ratio);
  print_goal("first paint", app_paint.median / bare_paint.median, goals.first_paint_ratio);
  print_goal("memory (PSS)", app_pss.median / bare_pss.median, goals.memory_ratio);

  std::printf("\nBy process (medians)          count       PSS   private dirty\n");
  print_by_process(app, app_runs);
  print_by_process(bare, bare_runs);

  std::printf("\nStopping (all runs, warm-up included)\n");
  // The pairs hold pointers, so the sample lists are not copied for the loop.
  for (const auto& [program, runs] : {std::pair{&app, &app_runs}, std::pair{&bare, &bare_runs}})
    std::printf("  %-22s %d of %d ended cleanly on SIGTERM; %d processes needed SIGKILL\n",
                program->label.c_str(), runs->clean_exits, runs->runs, runs->killed);
}

}  // namespace ql::bench
