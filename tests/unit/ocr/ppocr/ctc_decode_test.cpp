#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ocr/ppocr/ctc_decode.hpp"

namespace ql::ocr {
namespace {

// Classes: 0 blank, 1 "a" … 4 "d", 5 "中", 6 "文", 7 the ideographic space, 8 "+", 9 the
// full-width comma, 10 ":", 11 the full-width colon, 12 ",", 13 the space.
const CtcDictionary kDictionary =
    CtcDictionary::from_lines("a\nb\nc\nd\n中\n文\n\u3000\n+\n\uFF0C\n:\n\uFF1A\n,\n");
constexpr std::size_t kIdeographicSpace = 7;
constexpr std::size_t kPlus = 8;
constexpr std::size_t kFullWidthComma = 9;
constexpr std::size_t kColon = 10;
constexpr std::size_t kFullWidthColon = 11;
constexpr std::size_t kComma = 12;
constexpr std::size_t kSpace = 13;
constexpr int kColumnsPerStep = 8;

// One character of a synthetic line: its class, the output step the model puts it at and
// how far its ink reaches either side of that step's middle, in input columns.
struct Glyph {
  std::size_t index;
  std::size_t step;
  int half_width = 6;
};

// Output scores and ink columns for a line of glyphs: each glyph's step scores its class
// 0.9, every other step scores the blank 0.9; space_scores gives the space class's score at
// chosen steps (elsewhere, like every other class, one in a million).
struct SyntheticLine {
  std::vector<Glyph> glyphs;
  std::vector<std::pair<std::size_t, float>> space_scores;
  std::size_t steps = 24;

  std::vector<float> scores() const {
    const std::size_t classes = kDictionary.classes();
    std::vector<float> out(steps * classes, 1e-6f);
    for (std::size_t t = 0; t < steps; ++t) out[t * classes] = 0.9f;
    for (const auto& [t, score] : space_scores) out[t * classes + kSpace] = score;
    for (const Glyph& g : glyphs) {
      out[g.step * classes] = 0.01f;
      out[g.step * classes + g.index] = 0.9f;
    }
    return out;
  }

  std::vector<std::uint8_t> ink() const {
    std::vector<std::uint8_t> columns(steps * kColumnsPerStep, 0);
    for (const Glyph& g : glyphs) {
      if (g.index == kSpace || g.index == kIdeographicSpace) continue;
      const int middle = static_cast<int>(g.step) * kColumnsPerStep + kColumnsPerStep / 2;
      const int from = std::max(0, middle - g.half_width);
      const int to = std::min(static_cast<int>(columns.size()), middle + g.half_width);
      for (int x = from; x < to; ++x) columns[x] = 1;
    }
    return columns;
  }

  Recognition decode(const SpaceRule& rule = {}) const {
    const auto s = scores();
    const auto i = ink();
    return ctc_decode(s, steps, kDictionary, {i, kColumnsPerStep, 48.0}, rule);
  }
};

// Letters two steps (16 columns, the pitch) apart with 12 columns of ink each leave 4
// clear columns, a quarter of the pitch: the gap inside a word.
struct GapCase {
  const char* name;
  SyntheticLine line;
  std::string text;
};

void PrintTo(const GapCase& c, std::ostream* os) {
  *os << c.name;
}

class CtcSpaces : public ::testing::TestWithParam<GapCase> {};

TEST_P(CtcSpaces, DecodesTheExpectedText) {
  const GapCase& c = GetParam();
  EXPECT_EQ(c.line.decode().text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, CtcSpaces,
    ::testing::Values(
        GapCase{"letter_gaps_stay_closed", {{{1, 1}, {2, 3}, {3, 5}, {4, 7}}}, "abcd"},
        // A whole pitch of clear columns is a word gap even when the model gives the space
        // no score at all.
        GapCase{"wide_gap_opens_without_space_score",
                {{{1, 1}, {2, 3}, {3, 7}, {4, 9}, {1, 11}}},
                "ab cda"},
        // 6 clear columns (0.375 pitch) are a word gap when the model scores a space there,
        // and a letter gap when it does not.
        GapCase{"narrow_gap_opens_with_space_score",
                {{{1, 1}, {2, 3, 5}, {3, 5, 5}, {4, 7}, {1, 9}}, {{4, 0.3f}}},
                "ab cda"},
        GapCase{"narrow_gap_stays_closed_without_space_score",
                {{{1, 1}, {2, 3, 5}, {3, 5, 5}, {4, 7}, {1, 9}}, {{4, 0.00001f}}},
                "abcda"},
        // Chinese characters never get a space between them, however far apart and
        // whatever the space scores.
        GapCase{"chinese_pair_never_opens",
                {{{1, 1}, {2, 3}, {3, 5}, {5, 7}, {6, 12}, {4, 14}}, {{9, 0.4f}, {10, 0.4f}}},
                "abc中文d"},
        // Between a Chinese character and a Latin letter the clear columns touching the
        // letter decide, against the line's height (48 rows): 4 are no space, 12 are one,
        // on either side of the Latin word ...
        GapCase{
            "chinese_and_latin_close_stay_closed", {{{5, 1}, {1, 3}, {2, 5}, {6, 7}}}, "中ab文"},
        GapCase{
            "chinese_and_latin_apart_get_a_space", {{{5, 1}, {1, 4}, {2, 6}, {6, 9}}}, "中 ab 文"},
        // ... and however sure the model is of a space in a narrow gap, it is not one.
        GapCase{"chinese_and_latin_close_with_a_space_score",
                {{{5, 1}, {1, 3}, {2, 5}, {6, 7}}, {{2, 0.4f}, {6, 0.4f}}},
                "中ab文"},
        // A full-width mark is no Chinese character: the rule leaves it to the model.
        GapCase{"full_width_colon_before_latin",
                {{{5, 1}, {kFullWidthColon, 3, 2}, {1, 6}, {2, 8}}},
                "中\uFF1Aab"},
        // The model's own space (or ideographic space) is kept and never doubled, however
        // wide the gap around it.
        GapCase{"read_space_is_not_doubled",
                {{{1, 1}, {2, 3}, {kSpace, 6}, {3, 9}, {4, 11}, {1, 13}}},
                "ab cda"},
        GapCase{"read_ideographic_space_is_not_doubled",
                {{{1, 1}, {2, 3}, {kIdeographicSpace, 6}, {3, 9}, {4, 11}, {1, 13}}},
                "ab\u3000cda"},
        GapCase{
            "space_at_both_ends_of_a_word",
            {{{1, 1}, {2, 3}, {3, 5}, {4, 9}, {1, 11}, {2, 13}, {3, 15}, {4, 19}, {1, 21}}, {}, 28},
            "abc dabc da"},
        // Beside a "+" the model's space score does not count: the plus sign of a key name
        // keeps its neighbours however sure the model is of a space (6 clear columns, 0.375
        // pitch) ...
        GapCase{"plus_keeps_a_key_name_together",
                {{{1, 1}, {2, 3}, {3, 5}, {kPlus, 7, 4}, {4, 9}, {1, 11}}, {{6, 0.3f}, {8, 0.3f}}},
                "abc+da"},
        // ... and half a pitch beside it is a word gap without any space score.
        GapCase{"plus_between_words",
                {{{1, 1}, {2, 3}, {3, 5}, {kPlus, 8}, {4, 11}, {1, 13}, {2, 15}}},
                "abc + dab"},
        // A comma read as a full-width one between Latin letters, in a cell no wider than a
        // Latin comma and a space: it is a Latin comma, and half a pitch after it is a word
        // gap, though the model gives a space after such a comma almost no score.
        GapCase{"full_width_comma_in_latin_text",
                {{{1, 1}, {2, 3}, {kFullWidthComma, 4, 2}, {3, 6}, {4, 8}, {1, 10}}},
                "ab, cda"},
        // Less than that after it is still a word gap (6 clear columns, 0.375 pitch): a
        // JPEG's ringing narrows the gap after such a comma, and the glyph's own wide side
        // bearings keep the letter gap beside it narrower still (4 columns) ...
        GapCase{"full_width_comma_before_a_narrowed_word_gap",
                {{{1, 1}, {2, 3}, {kFullWidthComma, 4, 2}, {3, 6, 8}, {4, 8}, {1, 10}}},
                "ab, cda"},
        GapCase{"full_width_comma_before_a_letter_gap",
                {{{1, 1}, {2, 3}, {kFullWidthComma, 4, 2}, {3, 6, 10}, {4, 8}, {1, 10}}},
                "ab,cda"},
        // A mark in a cell as wide as a Chinese character (2 pitches clear from one
        // neighbour's middle to the other's) is a full-width one, whichever form the model
        // read, and nothing beside it is a word gap, however sure the model is of a space
        // there: Chinese sets such marks between Latin words too ("Name：Alice，Age：30").
        GapCase{"full_width_comma_in_its_own_cell",
                {{{1, 1}, {2, 3}, {kFullWidthComma, 5, 2}, {3, 9}, {4, 11}, {1, 13}},
                 {{6, 0.3f}, {7, 0.3f}, {8, 0.3f}}},
                "ab\uFF0Ccda"},
        GapCase{"comma_read_half_width_in_a_full_width_cell",
                {{{1, 1}, {2, 3}, {kComma, 5, 2}, {3, 9}, {4, 11}, {1, 13}}, {{7, 0.3f}}},
                "ab\uFF0Ccda"},
        GapCase{
            "colon_read_half_width_in_a_full_width_cell",
            {{{1, 1}, {2, 3}, {kColon, 6, 2}, {3, 9}, {4, 11}, {1, 13}}, {{4, 0.3f}, {8, 0.3f}}},
            "ab\uFF1Acda"},
        GapCase{"full_width_colon_in_its_own_cell",
                {{{1, 1}, {2, 3}, {kFullWidthColon, 6, 2}, {3, 9}, {4, 11}, {1, 13}},
                 {{4, 0.3f}, {8, 0.3f}}},
                "ab\uFF1Acda"},
        // The model often reads a space after a full-width mark, as Latin sets one: in a
        // full-width cell that space is not there, in a narrower one it is a Latin mark's.
        GapCase{"full_width_colon_and_a_read_space_in_its_own_cell",
                {{{1, 1}, {2, 3}, {kFullWidthColon, 6, 2}, {kSpace, 7}, {3, 9}, {4, 11}, {1, 13}}},
                "ab\uFF1Acda"},
        // A Japanese face sets the colon in the middle of its cell: the model reads a space
        // on either side of it, and neither is there.
        GapCase{
            "colon_centred_in_its_cell_with_read_spaces_on_both_sides",
            {{{1, 1}, {2, 3}, {kSpace, 5}, {kColon, 6, 2}, {kSpace, 7}, {3, 9}, {4, 11}, {1, 13}}},
            "ab\uFF1Acda"},
        GapCase{"full_width_colon_and_a_space_read_before_it_in_its_own_cell",
                {{{1, 1}, {2, 3}, {kSpace, 5}, {kFullWidthColon, 6, 2}, {3, 9}, {4, 11}, {1, 13}}},
                "ab\uFF1Acda"},
        GapCase{"full_width_comma_and_a_read_space_in_a_latin_cell",
                {{{1, 1}, {2, 3}, {kFullWidthComma, 4, 2}, {kSpace, 5}, {3, 7}, {4, 9}, {1, 11}}},
                "ab, cda"},
        // A Latin colon and a space leave about a pitch: a Latin colon, spaced as before.
        GapCase{"colon_read_full_width_before_a_word_gap",
                {{{1, 1}, {2, 3}, {kFullWidthColon, 4, 2}, {3, 7}, {4, 9}, {1, 11}}},
                "ab: cda"},
        GapCase{"colon_between_digits_stays_closed",
                {{{1, 1}, {2, 3}, {kColon, 4, 2}, {3, 5}, {4, 7}, {1, 9}}},
                "ab:cda"},
        // Next to Chinese it is Chinese punctuation and never gets a space.
        GapCase{"full_width_comma_in_chinese_text",
                {{{1, 1}, {2, 3}, {3, 5}, {5, 7}, {kFullWidthComma, 9, 2}, {4, 13}, {6, 15}}},
                "abc中\uFF0Cd文"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CtcSpacesRule, TurnedOffKeepsOnlyTheModelsSpaces) {
  const SyntheticLine line{{{1, 1}, {2, 3}, {kSpace, 5}, {3, 7}, {4, 9}, {1, 13}}};
  SpaceRule off;
  off.enabled = false;
  EXPECT_EQ(line.decode(off).text, "ab cda");
  EXPECT_EQ(line.decode().text, "ab cd a");
}

TEST(CtcSpacesRule, TurnedOffKeepsTheMarksAsTheModelReadThem) {
  const SyntheticLine wide{{{1, 1}, {2, 3}, {kColon, 6, 2}, {3, 9}, {4, 11}, {1, 13}}};
  const SyntheticLine narrow{{{1, 1}, {2, 3}, {kFullWidthComma, 4, 2}, {3, 6}, {4, 8}}};
  SpaceRule off;
  off.enabled = false;
  EXPECT_EQ(wide.decode(off).text, "ab:cda");
  EXPECT_EQ(narrow.decode(off).text, "ab\uFF0Ccd");
}

TEST(CtcSpacesRule, MarksAreReportedWithTheirCells) {
  // The pitch is 16 columns. Between the middles of "b" and "c" (columns 28 and 76) the
  // colon's cell leaves 32 clear columns; between those of "d" and "a" the comma's 8.
  const SyntheticLine line{{{1, 1},
                            {2, 3},
                            {kColon, 6, 2},
                            {3, 9},
                            {4, 11},
                            {kFullWidthComma, 12, 2},
                            {1, 14},
                            {2, 16}}};
  const Recognition read = line.decode();
  EXPECT_EQ(read.text, "ab\uFF1Acd, ab");
  ASSERT_EQ(read.marks.size(), 2u);
  EXPECT_EQ(read.marks[0].offset, 2u);
  EXPECT_FLOAT_EQ(read.marks[0].clear, 32.0f / 16.0f);
  EXPECT_FALSE(read.marks[0].read_full_width);
  EXPECT_TRUE(read.marks[0].full_width);
  EXPECT_EQ(read.marks[1].offset, 7u);
  EXPECT_FLOAT_EQ(read.marks[1].clear, 8.0f / 16.0f);
  EXPECT_TRUE(read.marks[1].read_full_width);
  EXPECT_FALSE(read.marks[1].full_width);
}

TEST(CtcSpacesRule, GapsAreReportedAtTheirTextOffsetAndLeaveTheConfidenceAlone) {
  const SyntheticLine line{{{1, 1}, {2, 3}, {3, 6}, {5, 9}, {4, 12}}, {{4, 0.2f}}};
  const Recognition read = line.decode();
  EXPECT_EQ(read.text, "ab c 中 d");
  // The two Latin pairs are weighed as Latin gaps; the space added at offset 2 comes before
  // "c". Two pairs are too few to measure the pitch: it is taken as half the line's height.
  ASSERT_EQ(read.gaps.size(), 2u);
  EXPECT_EQ(read.gaps[0].offset, 1u);
  EXPECT_EQ(read.gaps[1].offset, 2u);
  EXPECT_FLOAT_EQ(read.gaps[1].space_score, 0.2f);
  EXPECT_FLOAT_EQ(read.gaps[1].distance, 24.0f / 24.0f);
  EXPECT_FLOAT_EQ(read.gaps[1].width, 12.0f / 24.0f);
  // The two gaps beside "中", 12 clear columns each, in line heights.
  ASSERT_EQ(read.script_gaps.size(), 2u);
  EXPECT_EQ(read.script_gaps[0].offset, 4u);
  EXPECT_EQ(read.script_gaps[1].offset, 8u);
  EXPECT_FLOAT_EQ(read.script_gaps[0].width, 12.0f / 48.0f);
  EXPECT_FLOAT_EQ(read.script_gaps[1].width, 12.0f / 48.0f);
  EXPECT_FLOAT_EQ(read.confidence, 0.9f);
}

TEST(CtcSpacesRule, NothingReadGivesNoTextAndNoConfidence) {
  const SyntheticLine line{{}};
  const Recognition read = line.decode();
  EXPECT_EQ(read.text, "");
  EXPECT_TRUE(read.gaps.empty());
  EXPECT_TRUE(std::isnan(read.confidence));
}

}  // namespace
}  // namespace ql::ocr
