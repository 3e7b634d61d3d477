#include "ocr/ppocr/ctc_decode.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/utf8.hpp"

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

// One character the greedy decoder kept: its class and the run of output steps in which
// it was the best class.
struct CtcSymbol {
  std::size_t index = 0;
  std::size_t first = 0;
  std::size_t last = 0;
  float score = 0.0f;  // its score at the first step of the run
};

// The best path of one sequence of per-step class scores (steps x classes, row-major),
// blanks and repeats dropped.
std::vector<CtcSymbol> ctc_best_path(std::span<const float> scores, std::size_t steps,
                                     std::size_t classes) {
  std::vector<CtcSymbol> symbols;
  std::size_t previous = 0;
  for (std::size_t t = 0; t < steps; ++t) {
    const float* row = scores.data() + t * classes;
    const std::size_t best = best_class(row, classes);
    if (best != 0 && best == previous) {
      symbols.back().last = t;
    } else if (best != 0) {
      symbols.push_back({best, t, t, row[best]});
    }
    previous = best;
  }
  return symbols;
}

// Which characters the space rule looks at: the gap between two Latin characters may be a
// word gap; Chinese and Japanese text has no spaces between words, and a space the model
// read already separates its neighbours.
enum class Script { latin, white_space, full_width, other };

Script script_of(const std::string& symbol) {
  const std::vector<char32_t> scalars = decode_utf8(symbol);
  if (scalars.empty()) return Script::other;
  const char32_t c = scalars.front();
  if (is_white_space(c)) return Script::white_space;
  if (ascii_form(c) != c) return Script::full_width;
  return is_latin(c) ? Script::latin : Script::other;
}

// The model reads many a comma or colon in Latin text as its full-width form ("date，then"):
// between two Latin characters such a form counts as Latin, so that the word gap after it
// is found; elsewhere it is Chinese punctuation.
std::vector<Script> scripts_of(const std::vector<CtcSymbol>& symbols,
                               const CtcDictionary& dictionary) {
  std::vector<Script> scripts;
  scripts.reserve(symbols.size());
  for (const CtcSymbol& s : symbols) scripts.push_back(script_of(dictionary.symbol(s.index)));
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    if (scripts[i] != Script::full_width) continue;
    const bool in_latin = i > 0 && i + 1 < scripts.size() && scripts[i - 1] == Script::latin &&
                          scripts[i + 1] == Script::latin;
    scripts[i] = in_latin ? Script::latin : Script::other;
  }
  return scripts;
}

bool is_ideograph(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool is_latin_letter_or_digit(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x1E00 && c <= 0x1EFF);
}

enum class Side { none, ideograph, latin };

Side side_of(const std::string& symbol) {
  const std::vector<char32_t> scalars = decode_utf8(symbol);
  if (scalars.size() != 1) return Side::none;
  if (is_ideograph(scalars.front())) return Side::ideograph;
  return is_latin_letter_or_digit(scalars.front()) ? Side::latin : Side::none;
}

// The ASCII form of a mark that may stand in a cell of its own (see MarkCell), or 0.
char cell_mark(const std::string& symbol) {
  const std::vector<char32_t> scalars = decode_utf8(symbol);
  if (scalars.size() != 1) return 0;
  const char32_t c = ascii_form(scalars.front());
  return c == ',' || c == ':' || c == ';' || c == '!' || c == '?' ? static_cast<char>(c) : 0;
}

enum class Cell { none, half, full };

MisleadingMark misleading_mark(const CtcSymbol& s, Cell cell, const CtcDictionary& dictionary) {
  if (cell == Cell::full) return MisleadingMark::full_width_cell;
  const std::string& symbol = dictionary.symbol(s.index);
  if (symbol == "+") return MisleadingMark::plus;
  return script_of(symbol) == Script::full_width ? MisleadingMark::full_width
                                                 : MisleadingMark::none;
}

// Whether symbol i and the one before it are both Latin: the pairs the pitch is measured on
// and the space rule weighs.
bool latin_pair(const std::vector<Script>& scripts, std::size_t i) {
  return i > 0 && scripts[i - 1] == Script::latin && scripts[i] == Script::latin;
}

// The middle of the symbol's run of steps, in input columns.
double centre(const CtcSymbol& s, const LineColumns& columns) {
  return static_cast<double>(s.first + s.last + 1) / 2.0 * columns.per_step;
}

// The median distance between neighbouring Latin characters. With too few of them to tell,
// half the line's height, about what Latin text measures at the recogniser's input height.
double median_latin_pitch(const std::vector<CtcSymbol>& symbols, const std::vector<Script>& scripts,
                          const LineColumns& columns) {
  constexpr std::size_t kLeastPairs = 3;
  constexpr double kPitchPerLineHeight = 0.5;
  std::vector<double> distances;
  for (std::size_t i = 1; i < symbols.size(); ++i) {
    if (latin_pair(scripts, i)) {
      distances.push_back(centre(symbols[i], columns) - centre(symbols[i - 1], columns));
    }
  }
  if (distances.size() < kLeastPairs) return std::max(1.0, columns.height * kPitchPerLineHeight);
  const auto middle = distances.begin() + static_cast<std::ptrdiff_t>(distances.size() / 2);
  std::nth_element(distances.begin(), middle, distances.end());
  return std::max(1.0, *middle);
}

// The line's Latin character pitch, the unit of gaps and cells: the mean distance between
// neighbouring Latin characters, without the widest quarter (word gaps, marks) and the
// narrowest tenth. Each middle is known only to half an output step (four input columns),
// which moves a median by a sixth of a pitch and in a JPEG's short words turned gaps of
// "after 30" into letter gaps; the mean of the many in between holds still. With too few
// pairs, the median.
double latin_pitch(const std::vector<CtcSymbol>& symbols, const std::vector<Script>& scripts,
                   const LineColumns& columns) {
  constexpr std::size_t kLeastPairs = 4;
  std::vector<double> distances;
  for (std::size_t i = 1; i < symbols.size(); ++i) {
    if (latin_pair(scripts, i)) {
      distances.push_back(centre(symbols[i], columns) - centre(symbols[i - 1], columns));
    }
  }
  if (distances.size() < kLeastPairs) return median_latin_pitch(symbols, scripts, columns);
  std::sort(distances.begin(), distances.end());
  const std::size_t from = distances.size() / 10;
  const std::size_t to = distances.size() - distances.size() / 4;
  double sum = 0.0;
  for (std::size_t k = from; k < to; ++k) sum += distances[k];
  return std::max(1.0, sum / static_cast<double>(to - from));
}

// The unit of the cell of the mark at i, whose Latin neighbours are i - 1 and next: the mean
// distance of up to two pairs of neighbouring Latin characters on either side, none of them
// a mark. The letters beside a mark (capitals, digits, a narrow "l") set its width better
// than the whole line does. Without such pairs, the line's pitch.
double pitch_around(const std::vector<CtcSymbol>& symbols, const std::vector<Script>& scripts,
                    const CtcDictionary& dictionary, const LineColumns& columns, std::size_t i,
                    std::size_t next, double line_pitch) {
  double sum = 0.0;
  std::size_t pairs = 0;
  const auto add = [&](std::size_t second) {
    if (second < 1 || second >= symbols.size() || !latin_pair(scripts, second)) return;
    if (cell_mark(dictionary.symbol(symbols[second - 1].index)) != 0 ||
        cell_mark(dictionary.symbol(symbols[second].index)) != 0) {
      return;
    }
    sum += centre(symbols[second], columns) - centre(symbols[second - 1], columns);
    ++pairs;
  };
  if (i >= 2) add(i - 1);
  if (i >= 3) add(i - 2);
  add(next + 1);
  add(next + 2);
  return pairs == 0 ? line_pitch : std::max(1.0, sum / static_cast<double>(pairs));
}

// The longest run of columns without ink in [from, to); columns past the line's end are
// clear.
double widest_clear_run(std::span<const std::uint8_t> ink, double from, double to) {
  const auto begin = static_cast<std::size_t>(std::max(0.0, std::floor(from)));
  const auto end = static_cast<std::size_t>(std::max(0.0, std::floor(to)));
  std::size_t widest = 0, run = 0;
  for (std::size_t x = begin; x < end; ++x) {
    run = x < ink.size() && ink[x] != 0 ? 0 : run + 1;
    widest = std::max(widest, run);
  }
  return static_cast<double>(widest);
}

// The number of columns without ink in [from, to); columns past the line's end are clear.
double clear_columns(std::span<const std::uint8_t> ink, double from, double to) {
  const auto begin = static_cast<std::size_t>(std::max(0.0, std::floor(from)));
  const auto end = static_cast<std::size_t>(std::max(0.0, std::floor(to)));
  std::size_t clear = 0;
  for (std::size_t x = begin; x < end; ++x) clear += x < ink.size() && ink[x] != 0 ? 0 : 1;
  return static_cast<double>(clear);
}

// The clear columns right beside a Latin character on its neighbour's side: from the Latin
// character's middle over its own ink, then the run without ink towards the neighbour's
// middle. A Chinese character's strokes leave wide clear columns inside it (门, 川), so the
// run is the one that touches the Latin character.
double clear_beside(std::span<const std::uint8_t> ink, double latin_middle, double other_middle) {
  const auto inked = [&](long x) {
    return x >= 0 && static_cast<std::size_t>(x) < ink.size() && ink[x] != 0;
  };
  const long step = other_middle > latin_middle ? 1 : -1;
  const auto end = static_cast<long>(std::floor(other_middle));
  long x = static_cast<long>(std::floor(latin_middle));
  while (x != end && inked(x)) x += step;
  double clear = 0.0;
  while (x != end && !inked(x)) {
    clear += 1.0;
    x += step;
  }
  return clear;
}

// The best score of one class over the steps first to last.
float best_score(std::span<const float> scores, std::size_t classes, std::size_t index,
                 std::size_t first, std::size_t last) {
  float best = 0.0f;
  for (std::size_t t = first; t <= last; ++t) best = std::max(best, scores[t * classes + index]);
  return best;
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

float SpaceRule::needed_width(const LatinGap& gap) const {
  if (gap.beside == MisleadingMark::plus) return share_beside_plus;
  if (gap.beside == MisleadingMark::full_width) return share_beside_full_width;
  const double score = std::max(static_cast<double>(gap.space_score), double{least_score});
  return static_cast<float>(share_at_certain_space - share_per_decade * std::log10(score));
}

bool SpaceRule::is_word_gap(const LatinGap& gap) const {
  return enabled && gap.beside != MisleadingMark::full_width_cell && gap.width >= needed_width(gap);
}

bool SpaceRule::is_full_width_cell(const MarkCell& mark) const {
  return mark.clear >= full_width_cell;
}

bool SpaceRule::is_space_between_scripts(const ScriptGap& gap) const {
  return enabled && gap.width >= (gap.digit ? share_between_scripts_digit : share_between_scripts);
}

Recognition ctc_decode(std::span<const float> scores, std::size_t steps,
                       const CtcDictionary& dictionary, const LineColumns& columns,
                       const SpaceRule& rule) {
  const std::vector<CtcSymbol> symbols = ctc_best_path(scores, steps, dictionary.classes());
  const std::vector<Script> scripts = scripts_of(symbols, dictionary);

  // The cells of the marks between two Latin characters, measured before any text is
  // written: the mark after a gap decides whether the gap may be a word gap. The model often
  // reads a space after a full-width mark, as Latin would set one, and before one that
  // stands in the middle of its cell (a Japanese face's colon leaves as much clear width
  // before it as after); in a full-width cell neither space is there.
  const double pitch = latin_pitch(symbols, scripts, columns);
  std::vector<Cell> cells(symbols.size(), Cell::none);
  std::vector<bool> dropped(symbols.size(), false);
  std::vector<MarkCell> marks(symbols.size());
  std::vector<bool> measured(symbols.size(), false);
  const auto is_space = [&](std::size_t k) { return symbols[k].index == dictionary.space(); };
  for (std::size_t i = 1; i + 1 < symbols.size(); ++i) {
    if (cell_mark(dictionary.symbol(symbols[i].index)) == 0) continue;
    const bool spaced_before = is_space(i - 1);
    if (spaced_before && i < 2) continue;
    const std::size_t before = spaced_before ? i - 2 : i - 1;
    std::size_t next = i + 1;
    const bool spaced = is_space(next);
    if (spaced) ++next;
    if (next >= symbols.size() ||
        script_of(dictionary.symbol(symbols[before].index)) != Script::latin ||
        script_of(dictionary.symbol(symbols[next].index)) != Script::latin) {
      continue;
    }
    MarkCell& mark = marks[i];
    mark.clear = static_cast<float>(
        clear_columns(columns.ink, centre(symbols[before], columns),
                      centre(symbols[next], columns)) /
        pitch_around(symbols, scripts, dictionary, columns, before + 1, next, pitch));
    mark.read_full_width = script_of(dictionary.symbol(symbols[i].index)) == Script::full_width;
    // Turned off, the rule leaves the model's reading as it is, marks and all.
    mark.full_width = rule.enabled ? rule.is_full_width_cell(mark) : mark.read_full_width;
    cells[i] = !rule.enabled ? Cell::none : mark.full_width ? Cell::full : Cell::half;
    dropped[i + 1] = spaced && cells[i] == Cell::full;
    dropped[i - 1] = spaced_before && cells[i] == Cell::full;
    measured[i] = true;
  }

  Recognition out;
  double sum = 0.0;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const CtcSymbol& s = symbols[i];
    const Side side = side_of(dictionary.symbol(s.index));
    const Side side_before = i > 0 ? side_of(dictionary.symbol(symbols[i - 1].index)) : Side::none;
    if (side != Side::none && side_before != Side::none && side != side_before) {
      const CtcSymbol& latin = side == Side::latin ? s : symbols[i - 1];
      const CtcSymbol& other = side == Side::latin ? symbols[i - 1] : s;
      ScriptGap gap;
      gap.offset = out.text.size();
      gap.width = static_cast<float>(
          clear_beside(columns.ink, centre(latin, columns), centre(other, columns)) /
          columns.height);
      gap.space_score = best_score(scores, dictionary.classes(), dictionary.space(),
                                   symbols[i - 1].last, s.first);
      const std::string& latin_symbol = dictionary.symbol(latin.index);
      gap.digit = latin_symbol.size() == 1 && latin_symbol[0] >= '0' && latin_symbol[0] <= '9';
      if (rule.is_space_between_scripts(gap)) out.text += ' ';
      out.script_gaps.push_back(gap);
    }
    if (latin_pair(scripts, i)) {
      const CtcSymbol& before = symbols[i - 1];
      LatinGap gap;
      gap.offset = out.text.size();
      const double from = centre(before, columns), to = centre(s, columns);
      gap.distance = static_cast<float>((to - from) / pitch);
      gap.width = static_cast<float>(widest_clear_run(columns.ink, from, to) / pitch);
      gap.space_score =
          best_score(scores, dictionary.classes(), dictionary.space(), before.last, s.first);
      // A "+" weighs more than a full-width form when both are beside the gap.
      gap.beside = std::max(misleading_mark(before, cells[i - 1], dictionary),
                            misleading_mark(s, cells[i], dictionary));
      if (rule.is_word_gap(gap)) out.text += ' ';
      out.gaps.push_back(gap);
    }
    if (dropped[i]) continue;
    if (measured[i]) {
      marks[i].offset = out.text.size();
      out.marks.push_back(marks[i]);
    }
    const char ascii = cell_mark(dictionary.symbol(s.index));
    if (cells[i] == Cell::full) {
      out.text += encode_utf8({static_cast<char32_t>(ascii) - U'!' + U'\uFF01'});
    } else if (cells[i] == Cell::half) {
      out.text += ascii;
    } else {
      out.text += dictionary.symbol(s.index);
    }
    sum += s.score;
  }
  out.confidence = symbols.empty() ? std::numeric_limits<float>::quiet_NaN()
                                   : static_cast<float>(sum / static_cast<double>(symbols.size()));
  return out;
}

}  // namespace ql::ocr
