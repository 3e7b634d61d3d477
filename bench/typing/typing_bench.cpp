// Key-to-paint latency of the program's main and quick pages against bare web-view windows of
// the same sizes holding one textarea, all open at once on one private X server. A key press
// goes in through XTest; the latency runs until the X Damage extension reports the window's
// next drawing. Targets take turns in a shuffled order each round, so load on the machine hits
// them alike. Usage: see print_usage.
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "private_desktop.hpp"
#include "stats.hpp"
#include "trial.hpp"
#include "typing_probe.hpp"

namespace {

namespace fs = std::filesystem;
using ql::bench::Clock;
using ql::bench::Program;
using ql::bench::TrialSettings;
using ql::bench::TypingProbe;
using namespace std::chrono_literals;

// The four windows fit without overlap: the 980x640 pair starts at x 0 and 1000 and ends at 1980,
// and the 500x380 pair starts at y 690 and ends at 1070.
constexpr const char* kScreen = "2000x1100x24";
constexpr const char* kMainTitle = "岚栖 Quorlin";
constexpr const char* kQuickTitle = "速查翻译";
constexpr const char* kBareMainTitle = "bare 980x640";
constexpr const char* kBareQuickTitle = "bare 500x380";
// Home-row letters: plain key presses on any keymap, nothing a page binds.
constexpr KeySym kLetters[] = {XK_a, XK_s, XK_d, XK_f, XK_g, XK_h, XK_j, XK_k, XK_l};
// A press with no drawing within this time is counted as missed and adds no latency sample.
constexpr auto kPaintLimit = 3s;
// Must stay below the 2 s allowed after each key, or wait_quiet would give up at once.
constexpr auto kKeyQuiet = 60ms;
constexpr auto kBlockQuiet = 250ms;

// Defaults give 10 measured rounds of 10 keys, so 100 timed presses per window.
struct Options {
  int rounds = 11;
  int keys = 10;
  double settle_seconds = 6;
  std::string app_path = QL_BENCH_APP_PATH;
  std::string bare_path = QL_BENCH_BARE_PATH;
  std::vector<std::string> env, app_env, bare_env;
  std::string screenshot;
  std::string samples;
  bool keep = false;
  bool help = false;
};

void print_usage() {
  std::fputs(
      "usage: ql_typing_bench [--rounds N] [--keys N] [--settle SECONDS] [--app PATH]\n"
      "                       [--bare PATH] [--env NAME=VALUE]... [--app-env NAME=VALUE]...\n"
      "                       [--bare-env NAME=VALUE]... [--screenshot FILE.png]\n"
      "                       [--samples FILE.csv] [--keep]\n"
      "  --rounds    turns of every window; the first is a warm-up (default 11)\n"
      "  --keys      key presses per turn, into an emptied text area (default 10)\n"
      "  --settle    seconds between the program's window being mapped and the first key\n"
      "  --env       an extra variable for every program; --app-env for the program only,\n"
      "              --bare-env for the bare windows only (all repeatable)\n"
      "  --screenshot  the whole screen after the last round\n"
      "  --samples   every measured latency as window,press,ms lines, in the order taken\n"
      "  --keep      keep the private folders (and each program's output.log)\n",
      stderr);
}

bool is_assignment(const char* text) {
  return std::strchr(text, '=') != nullptr;
}

// Returns nullopt for an unknown option, a missing value or a value out of range; main answers
// that with the usage text and exit code 2.
std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option in last place fails this test, drops through to the final else and is rejected, so
    // argv is not read past its end.
    const bool has_value = i + 1 < argc;
    if (arg == "--help") {
      // Parsing goes on after this, so a bad argument later on still turns the result into
      // nullopt.
      options.help = true;
    } else if (arg == "--keep") {
      options.keep = true;
    } else if (arg == "--rounds" && has_value) {
      options.rounds = std::atoi(argv[++i]);
    } else if (arg == "--keys" && has_value) {
      options.keys = std::atoi(argv[++i]);
    } else if (arg == "--settle" && has_value) {
      options.settle_seconds = std::atof(argv[++i]);
    } else if (arg == "--app" && has_value) {
      options.app_path = argv[++i];
    } else if (arg == "--bare" && has_value) {
      options.bare_path = argv[++i];
    } else if (arg == "--samples" && has_value) {
      options.samples = argv[++i];
    } else if (arg == "--screenshot" && has_value) {
      options.screenshot = argv[++i];
    } else if (arg == "--env" && has_value && is_assignment(argv[i + 1])) {
      options.env.emplace_back(argv[++i]);
    } else if (arg == "--app-env" && has_value && is_assignment(argv[i + 1])) {
      options.app_env.emplace_back(argv[++i]);
    } else if (arg == "--bare-env" && has_value && is_assignment(argv[i + 1])) {
      options.bare_env.emplace_back(argv[++i]);
    } else {
      return std::nullopt;
    }
  }
  // Round 0 is not measured, so two rounds are the least that give a sample. Text that atoi cannot
  // read becomes 0 and is turned away here for rounds and keys.
  if (options.rounds < 2 || options.keys < 1 || options.settle_seconds < 0) return std::nullopt;
  return options;
}

// A caret that blinks draws by itself; with it off, every drawing of a focused text area is
// the answer to a key.
bool write_gtk_settings(const Program& program, std::string* error) {
  // GTK reads this file when it starts, so it has to be in place before the program is launched.
  const fs::path folder = program.folder / "home" / ".config" / "gtk-3.0";
  std::error_code failed;
  fs::create_directories(folder, failed);
  std::ofstream out(folder / "settings.ini");
  out << "[Settings]\ngtk-cursor-blink = false\n";
  if (failed || !out) {
    *error = "cannot write " + (folder / "settings.ini").string();
    return false;
  }
  return true;
}

// One process to launch and stop. A pid of 0 means it was not launched, and the clean-up in main
// skips it.
struct Running {
  Program program;
  TrialSettings settings;
  pid_t pid = 0;
};

bool start(ql::bench::XServer& x, Running& running, std::string* error) {
  if (!ql::bench::prepare_folders(running.program, error) ||
      !write_gtk_settings(running.program, error))
    return false;
  const auto pid = ql::bench::launch(running.program, x, running.settings, error);
  if (!pid) return false;
  // Stored before the wait for the window, so a program that runs but maps nothing is still
  // stopped by main.
  running.pid = *pid;
  // Waits up to 30 s; the callback reports whether the process is still alive.
  const auto mapped = x.wait_for_map(running.program.title, Clock::now() + 30s,
                                     [&] { return !ql::bench::has_exited(running.pid); });
  if (!mapped) {
    *error = running.program.label + ": no window was mapped";
    return false;
  }
  return true;
}

// One window under test and its results. The program owns two of these windows, so there are four
// targets but three processes. main fills the leading fields by position, so their order matters.
struct Target {
  std::string label;
  std::string title;
  int x = 0, y = 0;
  bool opened_by_hot_key = false;  // the quick window: hidden whenever the main one is focused
  Window window = 0;
  // Holds measured presses that were answered by a drawing. Together with missed it adds up to the
  // measured presses: 97 samples and 3 missed make 100.
  std::vector<double> latency_ms;
  int missed = 0;
  int restless = 0;  // presses made while the window was still drawing after 2 s
};

// Opens the window the way a user does if it is hidden, and puts it in its place.
bool show(TypingProbe& probe, const Target& target) {
  if (!probe.is_viewable(target.window)) {
    // Only the quick window has a key that opens it; any other hidden window ends the run as an
    // error.
    if (!target.opened_by_hot_key) return false;
    // Sent only while the window is hidden, then its state is polled every 10 ms for up to 15 s.
    probe.chord(XK_Alt_L, XK_q);
    const Clock::time_point deadline = Clock::now() + 15s;
    while (!probe.is_viewable(target.window)) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
  }
  probe.move(target.window, target.x, target.y);
  return true;
}

// One turn: show and focus, empty the text area, then `keys` presses, each timed until the
// window's next drawing and followed by a quiet spell so presses never overlap.
bool run_turn(TypingProbe& probe, Target& target, int keys, bool measured, std::mt19937& random) {
  // False means only that the window could not be shown. An interrupt ends the key loop early and
  // still returns true, so the caller has to check for it separately.
  if (!show(probe, target)) return false;
  probe.focus(target.window);
  // The result is ignored: a page still drawing after 5 s is typed into anyway, and its presses
  // can then show up as restless.
  probe.wait_quiet(target.window, kBlockQuiet, Clock::now() + 5s);
  // Control+A selects what the previous turn typed and BackSpace deletes it, so each turn starts
  // from the same empty text.
  probe.chord(XK_Control_L, XK_a);
  probe.press(XK_BackSpace);
  probe.release(XK_BackSpace);
  // The drawing caused by the deletion must be over, or it would be taken for the answer to the
  // first key.
  probe.wait_quiet(target.window, kBlockQuiet, Clock::now() + 5s);
  // Both bounds are inclusive, so nine letters give indices 0 to 8.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kLetters) - 1);
  for (int i = 0; i < keys && !ql::bench::interrupted(); ++i) {
    const KeySym letter = kLetters[pick(random)];
    probe.press(letter);
    // The clock starts once the press has been flushed to the server, and next_damage takes the
    // end time on the same clock.
    const Clock::time_point pressed = Clock::now();
    const auto painted = probe.next_damage(target.window, pressed + kPaintLimit);
    // The key is held until the window draws or the limit passes, so the release cannot cause the
    // drawing being timed.
    probe.release(letter);
    if (measured) {
      if (painted)
        target.latency_ms.push_back(
            std::chrono::duration<double, std::milli>(*painted - pressed).count());
      else
        ++target.missed;
    }
    // The wait stands before the measured test on purpose: swapped, the warm-up round would skip
    // it and its presses could overlap.
    if (!probe.wait_quiet(target.window, kKeyQuiet, Clock::now() + 2s) && measured)
      ++target.restless;
  }
  return true;
}

// An empty list gives 0 instead of dividing zero by zero.
double mean_of(const std::vector<double>& values) {
  return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

void print_report(const std::vector<Target>& targets) {
  std::printf("\nKey press to next drawing of the window (ms)\n");
  std::printf("  %-14s %6s %8s %8s %8s %8s %7s %9s\n", "", "keys", "median", "p90", "mean", "min",
              "missed", "restless");
  for (const Target& t : targets) {
    const auto s = ql::bench::summarise(t.latency_ms);
    std::printf("  %-14s %6zu %8.1f %8.1f %8.1f %8.1f %7d %9d\n", t.label.c_str(),
                t.latency_ms.size(), s.median, s.p90, mean_of(t.latency_ms), s.min, t.missed,
                t.restless);
  }
  std::printf("\nAgainst the bare window of the same size (goal <= 1.20x)\n");
  // Relies on the order of targets in main: page 0 is compared with entry 2 and page 1 with entry
  // 3.
  for (std::size_t page : {0u, 1u}) {
    const Target& a = targets[page];
    const Target& b = targets[page + 2];
    const auto sa = ql::bench::summarise(a.latency_ms);
    const auto sb = ql::bench::summarise(b.latency_ms);
    // Only the median decides the verdict: 11 ms against 10 ms is 1.10x and met, 13 ms against 10
    // ms is 1.30x and missed. The p90 and mean ratios are printed for information.
    const double ratio = sa.median / sb.median;
    std::printf("  %-14s median %5.2fx  p90 %5.2fx  mean %5.2fx  %s\n", a.label.c_str(), ratio,
                sa.p90 / sb.p90, mean_of(a.latency_ms) / mean_of(b.latency_ms),
                ratio <= 1.2 ? "met" : "missed");
  }
}

// The press number is the index among recorded samples. It runs on across rounds, and a missed
// press leaves no gap in it.
void write_samples(const std::vector<Target>& targets, const std::string& path) {
  std::ofstream out(path);
  out << "window,press,ms\n";
  for (const Target& t : targets)
    for (std::size_t i = 0; i < t.latency_ms.size(); ++i)
      out << t.label << ',' << i << ',' << t.latency_ms[i] << '\n';
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

// A failure is printed but not returned, so it does not change the exit code of a finished run.
void take_screenshot(const ql::bench::XServer& x, const std::string& path) {
  ql::bench::SpawnOptions shot;
  shot.argv = {"/usr/bin/import", "-window", "root", path};
  shot.env = {"PATH=/usr/bin:/bin", "DISPLAY=" + x.display_name()};
  std::string error;
  const auto pid = ql::bench::spawn(shot, &error);
  if (!pid || !ql::bench::wait_exit(*pid, Clock::now() + 30s))
    std::fprintf(stderr, "screenshot failed %s\n", error.c_str());
  else
    std::printf("screenshot: %s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = parse(argc, argv);
  if (!parsed || parsed->help) {
    print_usage();
    return parsed ? 0 : 2;
  }
  const Options options = *parsed;
  // Set up before any child is started, so that an interrupt is seen by the loops below and the
  // programs are still stopped at the end.
  ql::bench::catch_interrupts();
  std::string error;
  const auto desktop = ql::bench::start_private_desktop("ql-typing", options.keep, kScreen, &error);
  // Skipped when the desktop failed, so the single check below covers both and prints whichever
  // error was set. Declared after desktop, the probe is destroyed first, while its X server is
  // still there.
  auto probe = desktop ? TypingProbe::open(desktop->x->display_name(), &error) : nullptr;
  if (!probe) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  ql::bench::XServer& x = *desktop->x;
  const fs::path& workspace = desktop->workspace.root;

  const TrialSettings common = desktop->settings();
  // Variables meant for every program come first, followed by those for this group.
  auto settings_with = [&](const std::vector<std::string>& own) {
    TrialSettings s = common;
    s.extra_env = options.env;
    s.extra_env.insert(s.extra_env.end(), own.begin(), own.end());
    return s;
  };
  // The title serves as label, as the --title argument and as the name the window is later looked
  // up by, so the three cannot drift apart.
  auto bare_textarea = [&](const char* title, const char* size, fs::path folder) {
    return Running{{title,
                    options.bare_path,
                    title,
                    std::move(folder),
                    {"--textarea", "--size", size, "--title", title}},
                   settings_with(options.bare_env)};
  };
  std::vector<Running> programs = {
      {{"quorlin", options.app_path, kMainTitle, workspace / "app", {}},
       settings_with(options.app_env)},
      bare_textarea(kBareMainTitle, "980x640", workspace / "bare-main"),
      bare_textarea(kBareQuickTitle, "500x380", workspace / "bare-quick"),
  };
  // Main and quick pages first, then their bare counterparts in the same order.
  std::vector<Target> targets = {
      {"main page", kMainTitle, 0, 0},
      {"quick page", kQuickTitle, 0, 690, true},
      {"bare 980x640", kBareMainTitle, 1000, 0},
      {"bare 500x380", kBareQuickTitle, 520, 690},
  };

  // The first failure clears this and sets error; the later steps are then skipped and control
  // falls through to the stopping loop.
  bool ok = true;
  for (Running& running : programs) {
    if (!start(x, running, &error)) {
      ok = false;
      break;
    }
  }
  // The program builds its hidden windows in its first seconds; the quick window is one.
  if (ok)
    std::this_thread::sleep_for(std::chrono::milliseconds(long(options.settle_seconds * 1000)));
  for (Target& target : targets) {
    if (!ok) break;
    target.window = x.find_top_level(target.title);
    if (!target.window) {
      error = "no window titled " + target.title;
      ok = false;
      break;
    }
    // Without this no damage events arrive for the window, and each press in it would count as
    // missed.
    probe->watch(target.window);
  }

  if (ok) {
    std::printf("display %s, %d rounds of %d keys per window (first round a warm-up)\n",
                x.display_name().c_str(), options.rounds, options.keys);
    // The fixed seed repeats the same shuffles and letters on each run of the same build, so runs
    // can be compared.
    std::mt19937 random(20261216);
    std::vector<std::size_t> order(targets.size());
    std::iota(order.begin(), order.end(), 0);
    for (int round = 0; round < options.rounds && !ql::bench::interrupted(); ++round) {
      std::shuffle(order.begin(), order.end(), random);
      for (std::size_t index : order) {
        // Once a turn fails, the ok test skips the rest of the round. Round 0 passes measured as
        // false and so leaves no samples.
        if (ok && !run_turn(*probe, targets[index], options.keys, round > 0, random)) {
          error = targets[index].label + " could not be shown";
          ok = false;
        }
      }
      if (!ok) break;
      std::printf("round %2d done\n", round + 1);
      std::fflush(stdout);
    }
    // Checked before the report, because an interrupted turn looks successful and its partial
    // figures must not be printed.
    if (ql::bench::interrupted()) {
      error = "interrupted";
      ok = false;
    } else if (ok) {
      print_report(targets);
      if (!options.samples.empty()) write_samples(targets, options.samples);
      // With the quick window open too, so one picture shows every page as it was typed into.
      if (!options.screenshot.empty() && show(*probe, targets[1]))
        take_screenshot(x, options.screenshot);
    }
  }

  // Runs after success, failure and interrupt alike, in reverse order of launch.
  for (auto it = programs.rbegin(); it != programs.rend(); ++it) {
    if (it->pid <= 0) continue;
    ql::bench::TrialResult stopped;
    ql::bench::stop_program(it->pid, it->settings, &stopped);
  }
  if (!ok) {
    // After a failure the folders are kept even without --keep, so the output named in the message
    // can still be read.
    desktop->workspace.keep = true;
    std::fprintf(stderr, "%s\n  outputs in %s\n", error.c_str(), workspace.c_str());
    return 1;
  }
  if (options.keep) std::printf("private folders kept in %s\n", workspace.c_str());
  return 0;
}
