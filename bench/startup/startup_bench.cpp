// Start-up time and idle memory of the program against a bare window with one web view.
// Starts its own X server (no window manager) and session bus, runs the two programs in turn,
// and prints medians, 90th percentiles and the ratios. Usage: see print_usage.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "private_desktop.hpp"
#include "report.hpp"
#include "trial.hpp"

namespace {

namespace fs = std::filesystem;
using ql::bench::Program;
using ql::bench::TrialResult;

constexpr const char* kScreen = "1920x1080x24";

struct Options {
  // Includes the warm-up: 10 starts leave nine measured runs.
  int runs = 10;
  // Long enough for the program's start-up work: it builds its hidden windows in the first
  // four seconds.
  double settle_seconds = 6;
  Program app{"quorlin", QL_BENCH_APP_PATH, "岚栖 Quorlin", {}};
  Program bare{"bare window", QL_BENCH_BARE_PATH, "bare window", {}};
  std::vector<std::string> extra_env;
  bool keep = false;
  bool help = false;
};

void print_usage() {
  std::fputs(
      "usage: ql_startup_bench [--runs N] [--settle SECONDS] [--app PATH] [--app-title TITLE]\n"
      "                        [--bare PATH] [--bare-title TITLE] [--bare-sandbox]\n"
      "                        [--env NAME=VALUE]... [--keep]\n"
      "  --app, --bare  the two programs (default: this build's quorlin and ql_bare_window)\n"
      "  --app-title, --bare-title  their main windows' titles\n"
      "  --bare-sandbox  the bare window's web process in WebKit's sandbox too (ql_bare_window)\n"
      "  --runs    starts of each program, the first of each is a warm-up (default 10)\n"
      "  --settle  seconds between the window being mapped and weighing (default 6)\n"
      "  --env     an extra variable for both programs (repeatable)\n"
      "  --keep    keep the private folders (and each program's output.log)\n",
      stderr);
}

// Each option that takes a value tests has_value in its own condition, so "--runs" as the last
// word falls through to the refusal at the end. "--help" does not stop the loop, so an unknown
// word after it still makes the whole line invalid.
std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help") {
      options.help = true;
    } else if (arg == "--keep") {
      options.keep = true;
    } else if (arg == "--runs" && has_value) {
      // atoi gives 0 for text that is no number, which the check after the loop refuses.
      options.runs = std::atoi(argv[++i]);
    } else if (arg == "--settle" && has_value) {
      options.settle_seconds = std::atof(argv[++i]);
    } else if (arg == "--app" && has_value) {
      options.app.path = argv[++i];
      // The label follows the path, so "/opt/x/demo" is reported as "demo". The title does not: it
      // keeps its default unless --app-title is given.
      options.app.label = fs::path(options.app.path).filename().string();
    } else if (arg == "--app-title" && has_value) {
      options.app.title = argv[++i];
    } else if (arg == "--bare" && has_value) {
      options.bare.path = argv[++i];
    } else if (arg == "--bare-sandbox") {
      options.bare.args.push_back("--sandbox");
      // Marks the rows of the report, so that sandboxed results can be told from plain ones.
      options.bare.label = "bare, sandboxed";
    } else if (arg == "--bare-title" && has_value) {
      options.bare.title = argv[++i];
    } else if (arg == "--env" && has_value && std::strchr(argv[i + 1], '=')) {
      // The condition has already looked for '=' in this argument, so one without it is refused
      // below.
      options.extra_env.emplace_back(argv[++i]);
    } else {
      return std::nullopt;
    }
  }
  // The first run is the warm-up, so a single run would leave nothing to summarise.
  if (options.runs < 2 || options.settle_seconds < 0) return std::nullopt;
  return options;
}

}  // namespace

// Returns 0 after a full report or --help, 1 when a step fails or the run is interrupted, and 2
// for a wrong command line.
int main(int argc, char** argv) {
  const auto parsed = parse(argc, argv);
  if (!parsed || parsed->help) {
    print_usage();
    return parsed ? 0 : 2;
  }
  Options options = *parsed;

  // Set before anything is started: from here a signal no longer ends the process outright, which
  // would skip the destructors that stop the desktop.
  ql::bench::catch_interrupts();
  std::string error;
  // Lives until main returns, so each return below also takes the desktop down.
  const auto desktop =
      ql::bench::start_private_desktop("ql-startup", options.keep, kScreen, &error);
  if (!desktop) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  options.app.folder = desktop->workspace.root / "app";
  options.bare.folder = desktop->workspace.root / "bare";

  // Both programs are checked before the first trial, so a wrong path for the second one does not
  // surface only after the first has run.
  for (const Program* program : {&options.app, &options.bare}) {
    if (access(program->path.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "not an executable: %s\n", program->path.c_str());
      return 1;
    }
    if (!ql::bench::prepare_folders(*program, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }

  ql::bench::TrialSettings settings = desktop->settings();
  // Whole milliseconds, with the rest cut off: 0.25 s becomes 250 ms.
  settings.settle = std::chrono::milliseconds(static_cast<long>(options.settle_seconds * 1000));
  settings.extra_env = options.extra_env;
  ql::bench::XServer& x = *desktop->x;

  std::printf("display %s, %d runs of each program, settle %.1f s\n", x.display_name().c_str(),
              options.runs, options.settle_seconds);
  ql::bench::Collected app, bare;
  for (int run = 0; run < options.runs && !ql::bench::interrupted(); ++run) {
    // The programs take turns within each round, so a machine that slowly warms up or gets busier
    // affects both sets of samples alike.
    for (auto [program, collected] :
         {std::pair{&options.app, &app}, std::pair{&options.bare, &bare}}) {
      const TrialResult result = ql::bench::run_trial(x, *program, settings);
      if (!result.ok) {
        // Keeps the folder past the return, since the message points the user to the output.log in
        // it.
        desktop->workspace.keep = true;
        std::fprintf(stderr, "run %d of %s failed: %s\n  its output: %s\n", run + 1,
                     program->label.c_str(), result.error.c_str(),
                     (program->folder / "output.log").c_str());
        return 1;
      }
      // An answer or paint time this run lacked shows as 0.0 here, while add() leaves it out of
      // the samples.
      std::printf(
          "run %2d  %-16s %8.1f ms  answer %8.1f ms  paint %8.1f ms  PSS %7.1f MiB  private "
          "dirty %7.1f MiB%s%s\n",
          run + 1, program->label.c_str(), result.startup_ms, result.first_answer_ms.value_or(0.0),
          result.first_paint_ms.value_or(0.0), static_cast<double>(result.memory.pss_kib) / 1024,
          static_cast<double>(result.memory.dirty_kib) / 1024,
          result.clean_exit ? "" : "  (not a clean exit)", run == 0 ? "  (warm-up)" : "");
      // Output to a pipe or file is buffered in blocks; flushing shows each run as it ends and
      // keeps its place before messages on stderr.
      std::fflush(stdout);
      // Run 0 is the warm-up: it counts towards stopping but gives no samples.
      ql::bench::add(*collected, result, run > 0);
    }
  }
  // Asked again after the loop, which also catches a signal during the last round. No report is
  // printed then, as the samples may be incomplete.
  if (ql::bench::interrupted()) {
    std::fputs("interrupted\n", stderr);
    return 1;
  }
  // The empty braces stand for the default goals.
  ql::bench::print_report(options.app, app, options.bare, bare, options.settle_seconds, {});
  if (options.keep) std::printf("\nprivate folders kept in %s\n", desktop->workspace.root.c_str());
  return 0;
}
