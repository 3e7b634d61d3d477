#pragma once
// Greedy CTC decoding of the recogniser's output into text, with the spaces between Latin
// words that the model leaves out.
#include <cstddef>
#include <cstdint>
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
  std::size_t space() const { return classes() - 1; }

 private:
  std::vector<std::string> symbols_;
};

// The line as the model saw it, for telling the gap between two words from the gap
// between two letters of one word.
struct LineColumns {
  std::span<const std::uint8_t> ink;  // per input column: nonzero where the line has ink
  double per_step = 8.0;              // input columns per output step
  double height = 48.0;               // input rows
};

// Marks beside which the model's space score says little (see SpaceRule), in the order in
// which they weigh when both neighbours of a gap are one.
enum class MisleadingMark { none, full_width, plus, full_width_cell };

// A comma, colon, semicolon, exclamation or question mark between two Latin characters
// (with or without a space the model read after it). Chinese sets such a mark in a cell of
// its own, as wide as a Chinese character, with no space beside it ("Name：Alice，Age：30");
// Latin sets a narrow glyph and a space after it. The model reads either as either form, and
// often reads a space after both, so the form and the spaces come from the cell: a full-width
// cell gives the full-width form with no space beside it, a narrower one the Latin form
// spaced by the rule for gaps. Next to Chinese text the model's form is kept.
struct MarkCell {
  std::size_t offset = 0;        // byte offset of the mark in the decoded text
  float clear = 0.0f;            // ink-free columns from the middle of the character before
                                 // to the middle of the one after, in units of the Latin
                                 // pitch around the mark (see ctc_decode.cpp)
  bool read_full_width = false;  // the form the model read
  bool full_width = false;       // the form given: the cell's
};

// A gap between two neighbouring Latin characters (letters, digits, Latin punctuation)
// that the model did not fill with a space.
struct LatinGap {
  std::size_t offset = 0;    // byte offset in the decoded text where the gap is
  float distance = 0.0f;     // from the middle of one's steps to the other's, in pitches
  float width = 0.0f;        // widest run of ink-free columns between the two, in pitches
  float space_score = 0.0f;  // the model's best space score in the steps from one to the other
  MisleadingMark beside = MisleadingMark::none;  // a mark of the two (see below)
};

// A gap between a Chinese, Japanese or Korean character and a Latin letter or digit that the
// model did not fill with a space. Chinese text sets a Latin word or a number either way,
// with a space beside it ("联系 Email") or without ("使用Python"), and the model reads few of
// the spaces that are there; the clear columns beside the Latin character tell them apart.
struct ScriptGap {
  std::size_t offset = 0;    // byte offset in the decoded text where the gap is
  float width = 0.0f;        // clear columns touching the Latin character, in line heights
  float space_score = 0.0f;  // the model's best space score in the steps from one to the other
  bool digit = false;        // the Latin character is a digit
};

// When a gap is a word gap. At screen sizes the model often scores the blank above the
// space it was trained to read, yet still gives the space some score; the gap then needs
// less width the surer the model is, and a gap without any space score needs more than a
// whole character pitch. Beside some marks the score misleads: the model scores spaces
// that are not there next to a "+" (key names such as Ctrl+Shift+P come out as
// "Ctrl+ Shift+ P"), and almost none after a comma or colon it read as a full-width one
// (Chinese sets no space there); beside those a gap needs a set width, less beside a
// full-width form, whose own side bearings are wide and whose word gaps a JPEG's ringing
// narrows. The values come from rendered lines at 12 to 18 px in several fonts, as PNG and
// as JPEG (bench/ocr/space_gaps.cpp, results in bench/README.md).
struct SpaceRule {
  bool enabled = true;
  float share_at_certain_space = 0.04f;  // width needed at space score 1
  float share_per_decade = 0.18f;        // added for every factor of ten less score
  float least_score = 1e-7f;             // lower scores count as this one
  float share_beside_plus = 0.45f;
  float share_beside_full_width = 0.36f;
  // The clear width from which a mark's cell is a full-width one (MarkCell): a Latin mark
  // and a space leave about one pitch, a full-width cell about one and a half or more.
  float full_width_cell = 1.30f;
  // The clear width beside a Latin character, in line heights, from which its gap to a
  // Chinese character is a space (ScriptGap). It is measured against the line's height, not
  // the Latin pitch: beside Chinese there are often too few Latin letters to measure one.
  // Digits need more: a "1" stands narrow in a cell as wide as the other digits.
  float share_between_scripts = 0.185f;
  float share_between_scripts_digit = 0.205f;

  // The width, in pitches, from which the gap is a word gap.
  float needed_width(const LatinGap& gap) const;
  bool is_word_gap(const LatinGap& gap) const;
  bool is_full_width_cell(const MarkCell& mark) const;
  bool is_space_between_scripts(const ScriptGap& gap) const;
};

struct Recognition {
  std::string text;
  float confidence = 0.0f;             // mean of the kept maxima; NaN when nothing was kept
  std::vector<LatinGap> gaps;          // every gap weighed, offsets into text (a space added there
                                       // starts at its offset)
  std::vector<MarkCell> marks;         // every mark between two Latin characters, offsets into text
  std::vector<ScriptGap> script_gaps;  // every gap weighed between Chinese and Latin
};

// Greedy CTC over one sequence of per-step class scores (steps x classes, row-major).
// A space goes into every word gap between two Latin characters and into every wide gap
// between a Chinese character and a Latin letter or digit; characters of other scripts keep
// the model's spacing, and a space the model read is never doubled.
Recognition ctc_decode(std::span<const float> scores, std::size_t steps,
                       const CtcDictionary& dictionary, const LineColumns& columns,
                       const SpaceRule& rule = {});

}  // namespace ql::ocr
