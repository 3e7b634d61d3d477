// Measures what tells a word gap from a letter gap in the recogniser's output: renders
// tuning lines (not the benchmark's) at 12 to 18 px in several fonts and themes, reads each
// line with the space rule off, and for every gap between two Latin characters that the
// model left without a space records its width in character pitches and the model's space
// score, labelled by the rendered text. Prints the distributions and the errors of the
// engine's rule and of rules around it, as Markdown.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/utf8.hpp"
#include "ocr/image/image_decode.hpp"
#include "ocr/ppocr/ppocr_detect.hpp"
#include "ocr/ppocr/ppocr_recognize.hpp"
#include "ocr/ppocr/rapid_ocr.hpp"
#include "text_image.hpp"
#include "written_images.hpp"

namespace {
using ql::test::Rgb;
namespace fs = std::filesystem;

// Each line is rendered once for every size from 12 to 18 px in every font of every theme. A
// reading counts only if all its characters match, so a line the model tends to misread adds few
// samples or none.
const std::vector<std::string> kTuningLines = {
    "Open the file menu and choose Export as PDF",
    "设置 Preferences 中可以修改 keyboard layout",
    "Last sync 2024-03-15 14:22 from laptop",
    "Press Alt+F4 to close this window",
    "Your password must contain at least 8 characters",
    "下载 Download speed 3.2 MB/s",
    "Click here to learn more about cookies",
    "Show hidden files and folders",
    "Minimum width: 120 px, maximum 640 px",
    "Remember me on this computer",
    "Copyright 2019 Example Inc. All rights reserved.",
    "选择语言 Select language: English (US)",
    "Move to trash, empty trash, restore item",
    "Quick brown wizards jump while lazy vixens fly",
    "illicit little fill millimetre lilt",
    "Wow, we saw MW moving over WWW",
    "A list of 15 items is ready to view",
    "Use Ctrl+Z to undo the last edit",
    "请在 10 分钟内完成 verification",
    "Import bookmarks from another browser",
    "It is a lit oil lamp if it is lit",
    "File name: notes_final.txt (2 KB)",
    "The meeting starts at 9:45 in room B",
    "收件箱 Inbox (3 unread messages)",
    "Drag and drop files here, or browse",
    "Enable two-factor authentication",
    "Your trial ends on 2026-01-31",
    "正在上传 uploading 45% of 2.1 GB",
    "Tip: type a name to jump to it",
    "Ready in 3 seconds, please wait",
    "Jul 4, 2025 at 6:30 PM",
    "Allow access to your camera and microphone",
    "To do: fix typo in figure 7",
    "Ctrl+Alt+Del or Shift+Tab",
    "Add 1 + 2 to the total",
    "Status: ready, 4 jobs waiting",
    "Note: changes are kept locally",
    "Author: Jane Doe, Updated: 3 days ago",
    "Result: 98 of 100 passed",
    "Location: Main Street 12, Springfield",
};

// Lines whose commas, colons and semicolons between Latin words are full-width ones, set as
// Chinese sets them: in a cell of their own, with no space beside them. Read at more sizes,
// as such lines are rarer.
const std::vector<std::string> kFullWidthLines = {
    "Host：localhost，Port：8080",    "支持格式 PNG，JPEG，WebP",
    "File：report.pdf，Size：2 MB",   "Mode：fast；Level：3",
    "Tags：linux，gtk，ocr",          "From：Tom，To：Jerry",
    "作者 Zhang San，Li Si，Wang Wu", "Server：api.example.org，Status：online",
    "Model：PP-OCRv4，Lang：ch",      "Done！Next？Retry",
    "热键 Ctrl，Alt，Shift",          "User：root；Shell：bash",
    "Size：1920x1080，DPI：96",       "Theme：dark，Font：Sans",
};

// Lines that mix Chinese with Latin words and numbers, set both ways: with a space between
// the scripts and without.
const std::vector<std::string> kMixedLines = {
    "使用Python开发桌面应用", "共 42 个文件，已选择 3 个",
    "点击OK继续安装",         "请登录 GitHub 账号后重试",
    "版本v2.1已发布",         "打开 Settings 页面",
    "支持Linux和Windows系统", "剩余 15 分钟",
    "上传到Dropbox失败",      "当前用户 Alice 已登录",
    "下载了128MB数据",        "发送到 Slack 频道",
    "第3章 Getting Started",  "按Enter键确认",
    "已同步 7 条 Notes 记录", "每天9点提醒我",
};

// One look of the rendered lines. The result tables are keyed by font and size, not by theme, so a
// font listed under two themes has its samples pooled in one row.
struct Theme {
  const char* name;
  Rgb colour;
  Rgb background;
  std::vector<std::string> fonts;
};

// The lists give 4 + 2 + 2 = 8 pairs of theme and font. Each further pair adds one reading of
// every line at every size, which is what the running time grows with.
const std::vector<Theme> kThemes = {
    {"light",
     {20, 20, 20},
     {255, 255, 255},
     {"DejaVu Sans", "Noto Sans CJK SC", "Nimbus Sans", "DejaVu Serif"}},
    {"dark", {220, 220, 220}, {35, 35, 40}, {"DejaVu Sans", "Noto Sans CJK SC"}},
    {"low contrast", {140, 140, 140}, {230, 230, 230}, {"Nimbus Sans", "Noto Sans CJK SC"}},
};

// One gap the model left without a space, with the answer from the rendered text beside it. It
// holds the raw measurements and no verdict, so the tables can judge the same sample again under
// many rules without another reading.
struct Sample {
  std::string font;
  int size = 0;
  ql::ocr::LatinGap gap;
  bool word_gap = false;
  std::string pair;          // the two characters around the gap, as the model read them
  float mark_clear = -1.0f;  // the cell of a mark beside the gap (MarkCell), -1 for none
};

// A gap between a Chinese character and a Latin one, and whether the text has a space there.
struct ScriptSample {
  std::string font;
  int size = 0;
  // Its offset starts as a byte offset into one box's text. read_line overwrites it with a
  // character index into the whole line, which is what the samples kept after a reading hold.
  ql::ocr::ScriptGap gap;
  bool spaced = false;
  std::string pair;
};

// A mark between two Latin characters and whether the rendered one is full-width.
struct MarkSample {
  std::string font;
  int size = 0;
  ql::ocr::MarkCell mark;
  bool full_width = false;
  std::string line;
};

// The gap as the rule weighs it: beside a mark in a full-width cell it is never a word gap.
ql::ocr::LatinGap weighed(const Sample& s, const ql::ocr::SpaceRule& rule) {
  // Works on a copy, because the sweeps weigh the same sample under rules with different cell
  // widths and a mark set for one rule must not carry over to the next.
  ql::ocr::LatinGap gap = s.gap;
  ql::ocr::MarkCell mark;
  mark.clear = s.mark_clear;
  // The test for zero or more keeps the -1 of a gap without a mark away from the rule. Only the
  // clear width is filled in above, so the other fields of the cell keep their defaults here.
  if (s.mark_clear >= 0.0f && rule.is_full_width_cell(mark)) {
    gap.beside = ql::ocr::MisleadingMark::full_width_cell;
  }
  return gap;
}

// Case and full-width forms do not matter for lining the reading up with the text.
std::vector<char32_t> comparable(const std::string& text, std::vector<bool>* space_before) {
  std::vector<char32_t> out;
  // Remembers white space until the next visible character takes it. Several blanks in a row count
  // as one, and blanks at the end of the text leave no trace.
  bool pending = false;
  for (char32_t c : ql::decode_utf8(text)) {
    if (ql::is_white_space(c)) {
      pending = true;
      continue;
    }
    // Folding to ASCII comes before lower-casing, so that a full-width capital that folds to A to
    // Z is lowered by the next line too.
    c = ql::ascii_form(c);
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    out.push_back(c);
    // Grows in step with out, so entry i tells whether white space stood before character i. For
    // "3 px" the characters are 3, p, x and the flags false, true, false. The vector must come in
    // empty, or the indices no longer agree.
    if (space_before != nullptr) space_before->push_back(pending);
    pending = false;
  }
  return out;
}

// The characters before and after the offset.
std::string around(const std::string& text, std::size_t offset) {
  // The offset counts bytes and has to fall between two UTF-8 characters, since both halves are
  // decoded on their own. At either end of the text one half is empty and the result is an empty
  // string.
  const auto before = ql::decode_utf8(text.substr(0, offset));
  const auto after = ql::decode_utf8(text.substr(offset));
  if (before.empty() || after.empty()) return "";
  return ql::encode_utf8({before.back(), after.front()});
}

std::size_t non_blanks_before(const std::string& text, std::size_t offset) {
  // Turns a byte offset into an index among the characters that comparable keeps. In "设置
  // Preferences" the P is at byte 7 (two characters of three bytes and a blank) and gets index 2.
  return comparable(text.substr(0, offset), nullptr).size();
}

// The characters of the text without white space, as they are.
std::vector<char32_t> non_blanks(const std::string& text) {
  // Drops the same white space as comparable and keeps one entry per remaining character, so an
  // index into one result fits the other. read_line needs this to look up the unfolded form of a
  // mark.
  std::vector<char32_t> out;
  for (char32_t c : ql::decode_utf8(text)) {
    if (!ql::is_white_space(c)) out.push_back(c);
  }
  return out;
}

std::size_t mark_errors(const std::vector<MarkSample>& marks, const ql::ocr::SpaceRule& rule) {
  std::size_t n = 0;
  for (const auto& m : marks) n += rule.is_full_width_cell(m.mark) != m.full_width ? 1 : 0;
  return n;
}

// Takes the values by copy because it sorts them. The index is q times the count, rounded down:
// for 9 values 0.5 gives index 4, the middle one. For q = 1 that would be one past the end, so it
// is held to the last index and yields the maximum. An empty list gives NAN, which also keeps
// size() - 1 from wrapping round.
double quantile(std::vector<float> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// Counts wrong verdicts in both directions alike: a word gap missed and a space put into a word
// each add one. Each gap goes through weighed first, so the rule's cell width affects the count as
// well.
std::size_t errors(const std::vector<Sample>& samples, const ql::ocr::SpaceRule& rule) {
  std::size_t n = 0;
  for (const auto& s : samples) n += rule.is_word_gap(weighed(s, rule)) != s.word_gap ? 1 : 0;
  return n;
}

// Gaps within 0.03 pitch (less than one input column) of the width the rule needs: the ones a
// pixel more or less of ink would turn.
std::size_t near_misses(const std::vector<Sample>& samples, const ql::ocr::SpaceRule& rule) {
  std::size_t n = 0;
  for (const auto& s : samples) {
    const ql::ocr::LatinGap gap = weighed(s, rule);
    // Gaps beside a full-width cell are left out, because their verdict does not hang on the width
    // and a small change of ink could not turn it.
    n += gap.beside != ql::ocr::MisleadingMark::full_width_cell &&
         std::abs(gap.width - rule.needed_width(gap)) < 0.03f;
  }
  return n;
}

// The fewest errors any threshold on one measure alone makes.
template <typename Measure>
std::pair<std::size_t, float> best_single_threshold(const std::vector<Sample>& samples,
                                                    Measure measure) {
  std::vector<float> values;
  for (const auto& s : samples) values.push_back(measure(s));
  // The measured values themselves serve as thresholds, as moving a threshold between two
  // neighbouring values changes no verdict. Sorting has to come first, since unique drops only
  // equal values that stand next to each other.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::pair<std::size_t, float> best{samples.size(), 0.0f};
  for (float t : values) {
    std::size_t n = 0;
    for (const auto& s : samples) n += (measure(s) >= t) != s.word_gap ? 1 : 0;
    // The strict comparison keeps the first of several equally good thresholds, which is the
    // lowest one because the values ascend. With no samples the result stays at 0 errors and
    // threshold 0.
    if (n < best.first) best = {n, t};
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path models = QL_SOURCE_MODEL_DIR;
  std::string samples_file;  // every measured gap as tab-separated values, for other analyses
  std::string jpeg_quality;  // when set, every line is read from a JPEG of this quality
  // An option given last without its value is ignored, and so is any unknown argument. The second
  // ++i steps over the value, so a value is not taken for an option itself.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--models" && i + 1 < argc) models = argv[++i];
    if (arg == "--samples" && i + 1 < argc) samples_file = argv[++i];
    if (arg == "--jpeg" && i + 1 < argc) jpeg_quality = argv[++i];
  }
  auto environment =
      ql::ort::commit_environment((models / ql::kOrtLibraryName).string(), "quorlin-ocr");
  if (!environment) {
    std::cerr << "space_gaps: " << environment.error().message << "\n";
    return 1;
  }
  // The ONNX Runtime library, both models and the character list come from the same directory, so
  // --models replaces all of them together. The environment has to exist before either model can
  // be opened with it.
  auto det = ql::ort::Model::open(environment.value(), (models / "det.onnx").string(), {});
  auto rec = ql::ort::Model::open(environment.value(), (models / "rec.onnx").string(), {});
  if (!det || !rec) {
    std::cerr << "space_gaps: " << (det ? rec.error() : det.error()).message << "\n";
    return 1;
  }
  std::ifstream keys(models / "ppocr_keys_v1.txt", std::ios::binary);
  std::stringstream listed;
  listed << keys.rdbuf();
  const auto dictionary = ql::ocr::CtcDictionary::from_lines(listed.str());

  ql::ocr::RecognitionParams params;
  // With the rule off, its own spaces stay out of the text and the rule is applied later to the
  // recorded gaps. One reading of each line therefore serves every rule value in the tables.
  params.spaces.enabled = false;
  std::vector<Sample> samples;
  std::vector<MarkSample> marks;
  std::vector<ScriptSample> script_samples;
  std::size_t lines = 0, misread = 0, spoken = 0;
  // Reads one rendered line and appends its samples. A line on which detection or recognition
  // fails adds to the line count but to nothing else. Everything is gathered in local lists first,
  // because the labels can be set only once the whole reading is known to match the text.
  const auto read_line = [&](const Theme& theme, const std::string& font, int size,
                             const std::string& text) {
    ++lines;
    const auto image =
        ql::test::render_lines({text}, size, theme.colour, theme.background, 24, font);
    auto rgb = ql::ocr::decode_image_rgb(
        jpeg_quality.empty()
            ? image.png
            : ql::test::convert_pngs({image.png}, "JPEG", {"-quality", jpeg_quality}));
    double runtime = 0.0;
    auto quads = ql::ocr::detect_text(det.value(), rgb.value(), {}, runtime);
    if (!quads) return;
    std::vector<ql::ocr::Quad> left_to_right = quads.value();
    // One line may be found as several boxes. Their texts are joined in this order and compared
    // with the rendered text, so the boxes have to run from left to right by their first corner.
    std::sort(left_to_right.begin(), left_to_right.end(),
              [](const auto& a, const auto& b) { return a[0].x < b[0].x; });
    std::vector<cv::Mat> crops;
    for (const auto& q : left_to_right) crops.push_back(ql::ocr::crop_text_line(rgb.value(), q));
    auto read = ql::ocr::recognize_lines(rec.value(), dictionary, crops, params, runtime);
    if (!read) return;

    std::vector<bool> space_before;
    const auto truth = comparable(text, &space_before);
    const auto rendered = non_blanks(text);
    std::vector<char32_t> got;
    std::vector<std::pair<std::size_t, ql::ocr::LatinGap>> gaps;  // at a character index
    std::vector<std::string> reads;
    std::vector<std::pair<std::size_t, ql::ocr::MarkCell>> cells;  // at a character index
    std::vector<ScriptSample> line_script_samples;
    for (const auto& r : read.value()) {
      for (const auto& g : r.script_gaps) {
        const std::size_t at = got.size() + non_blanks_before(r.text, g.offset);
        line_script_samples.push_back({font, size, g, false, around(r.text, g.offset)});
        line_script_samples.back().gap.offset = at;  // a character index from here on
      }
      for (const auto& g : r.gaps) {
        // got.size() is the number of characters from the boxes before this one, so got may be
        // extended only after all offsets of the box are converted. If "下载" is one box and
        // "Download speed" the next, the gap after "Download" gets 2 + 8 = 10, the index of the s
        // in the rendered text.
        gaps.push_back({got.size() + non_blanks_before(r.text, g.offset), g});
        reads.push_back(around(r.text, g.offset));
      }
      for (const auto& m : r.marks) {
        cells.push_back({got.size() + non_blanks_before(r.text, m.offset), m});
      }
      const auto part = comparable(r.text, nullptr);
      got.insert(got.end(), part.begin(), part.end());
    }
    // A single lost, added or wrong character could shift the indices and attach the labels to the
    // wrong gaps, so the whole line is dropped. Past this point an index into got is also valid
    // for truth, space_before and rendered.
    if (got != truth) {
      ++misread;
      return;
    }
    for (std::size_t i = 1; i < truth.size(); ++i) {
      // First counts every space the text has between two Latin characters. The loop over the gaps
      // then takes off those the model left out, and the spaces it did read remain.
      spoken += space_before[i] && ql::is_latin(truth[i - 1]) && ql::is_latin(truth[i]) ? 1 : 0;
    }
    for (std::size_t k = 0; k < gaps.size(); ++k) {
      const auto& [at, gap] = gaps[k];
      Sample sample{font, size, gap, space_before[at], reads[k]};
      // The gap before character at lies between characters at - 1 and at.
      for (const auto& [mark_at, mark] : cells) {
        // A mark borders the gap before it and the gap after it. In "Host：localhost" the colon has
        // index 4, so it belongs to the gaps at 4 and 5.
        if (mark_at + 1 == at || mark_at == at) {
          // Starting from -1, any cell found wins. If the gap has a mark on both sides the wider
          // cell is kept, so one full-width cell is enough to rule out a word gap.
          sample.mark_clear = std::max(sample.mark_clear, mark.clear);
        }
      }
      samples.push_back(sample);
      spoken -= space_before[at] ? 1 : 0;
    }
    for (ScriptSample& sample : line_script_samples) {
      sample.spaced = space_before[sample.gap.offset];
      script_samples.push_back(sample);
    }
    for (const auto& [at, mark] : cells) {
      // The form is looked up in rendered, because truth has already been folded. A full-width
      // comma changes under ascii_form and counts as full-width, while an ASCII comma stays the
      // same.
      marks.push_back({font, size, mark, ql::ascii_form(rendered[at]) != rendered[at], text});
    }
  };
  for (const Theme& theme : kThemes) {
    for (const std::string& font : theme.fonts) {
      // The three loops make 40 x 7 + 14 x 11 + 16 x 11 = 610 readings per theme and font, and
      // 4880 over the 8 pairs. Sizes 19 to 22 come from the full-width and mixed lines alone.
      for (int size = 12; size <= 18; ++size) {
        for (const std::string& text : kTuningLines) read_line(theme, font, size, text);
      }
      for (int size = 12; size <= 22; ++size) {
        for (const std::string& text : kFullWidthLines) read_line(theme, font, size, text);
      }
      for (int size = 12; size <= 22; ++size) {
        for (const std::string& text : kMixedLines) read_line(theme, font, size, text);
      }
    }
  }

  if (!samples_file.empty()) {
    std::ofstream out(samples_file);
    out << "font\tpx\tpair\tword_gap\tdistance\twidth\tscore\n";
    for (const auto& s : samples) {
      out << s.font << '\t' << s.size << '\t' << s.pair << '\t' << s.word_gap << '\t'
          << s.gap.distance << '\t' << s.gap.width << '\t' << s.gap.space_score << '\n';
    }
  }

  std::size_t word_gaps = 0;
  for (const auto& s : samples) word_gaps += s.word_gap ? 1 : 0;
  std::printf(
      "%zu lines rendered, %zu misread (left out); %zu Latin gaps without a space read "
      "by the model, %zu of them word gaps; %zu word gaps read as spaces.\n\n",
      lines, misread, samples.size(), word_gaps, spoken);

  // The engine's rule with its default values is the baseline of every "rule errors" column. The
  // sweeps below each start from a fresh default rule and change only the fields they study.
  const ql::ocr::SpaceRule rule;
  std::printf(
      "| font | px | letter gaps | word gaps | letter gap width p50 / p99 / max | word "
      "gap width min / p1 / p50 | word gap score p5 / p50 | rule errors |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  std::map<std::pair<std::string, int>, std::vector<Sample>> groups;
  for (const auto& s : samples) groups[{s.font, s.size}].push_back(s);
  for (const auto& [key, group] : groups) {
    std::vector<float> letter, word, word_score;
    for (const auto& s : group) {
      (s.word_gap ? word : letter).push_back(s.gap.width);
      if (s.word_gap) word_score.push_back(s.gap.space_score);
    }
    std::printf(
        "| %s | %d | %zu | %zu | %.2f / %.2f / %.2f | %.2f / %.2f / %.2f | %.3f / %.3f "
        "| %zu |\n",
        key.first.c_str(), key.second, letter.size(), word.size(), quantile(letter, 0.5),
        quantile(letter, 0.99), quantile(letter, 1.0), quantile(word, 0.0), quantile(word, 0.01),
        quantile(word, 0.5), quantile(word_score, 0.05), quantile(word_score, 0.5),
        errors(group, rule));
  }

  // The next three searches show how far one measure gets by itself, as a yardstick for the rule,
  // which combines width and score.
  const auto by_distance =
      best_single_threshold(samples, [](const Sample& s) { return s.gap.distance; });
  const auto by_width = best_single_threshold(samples, [](const Sample& s) { return s.gap.width; });
  const auto by_score =
      best_single_threshold(samples, [](const Sample& s) { return s.gap.space_score; });
  std::printf(
      "\nDistance between the two characters' output steps alone: at best %zu errors "
      "(threshold %.3f pitch). ",
      by_distance.first, by_distance.second);
  std::printf(
      "Width alone: at best %zu errors (threshold %.3f pitch). Space score alone: at "
      "best %zu errors (threshold %.4f). The rule (%.3f + %.3f per decade below score 1): "
      "%zu errors.\n\n",
      by_width.first, by_width.second, by_score.first, by_score.second, rule.share_at_certain_space,
      rule.share_per_decade, errors(samples, rule));

  std::printf("Errors (and gaps within 0.03 pitch of the needed width) for other values:\n\n");
  std::printf("| share at score 1 \\ per decade |");
  const std::vector<float> per_decade = {0.0f, 0.08f, 0.10f, 0.12f, 0.14f, 0.16f, 0.18f, 0.20f};
  for (float d : per_decade) std::printf(" %.2f |", d);
  std::printf("\n|---|");
  for (std::size_t i = 0; i < per_decade.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (float share : {0.04f, 0.08f, 0.12f, 0.16f, 0.20f, 0.24f, 0.28f, 0.32f, 0.40f}) {
    std::printf("| %.2f |", share);
    for (float d : per_decade) {
      ql::ocr::SpaceRule r;
      r.share_at_certain_space = share;
      r.share_per_decade = d;
      std::printf(" %zu (%zu) |", errors(samples, r), near_misses(samples, r));
    }
    std::printf("\n");
  }

  std::printf("\nErrors beside a \"+\" and beside a full-width form for other widths:\n\n");
  std::printf("| needed width | beside \"+\" | beside a full-width form |\n|---|---|---|\n");
  for (float share : {0.20f, 0.25f, 0.30f, 0.33f, 0.36f, 0.40f, 0.45f, 0.50f, 0.55f}) {
    ql::ocr::SpaceRule r;
    // Both shares can be varied in one pass because a gap has a single beside value, so each error
    // falls into one column at most. A gap that weighed has put beside a full-width cell appears
    // in neither.
    r.share_beside_plus = share;
    r.share_beside_full_width = share;
    std::size_t plus = 0, full_width = 0;
    for (const auto& s : samples) {
      const ql::ocr::LatinGap gap = weighed(s, r);
      const bool wrong = r.is_word_gap(gap) != s.word_gap;
      plus += gap.beside == ql::ocr::MisleadingMark::plus && wrong ? 1 : 0;
      full_width += gap.beside == ql::ocr::MisleadingMark::full_width && wrong ? 1 : 0;
    }
    std::printf("| %.2f | %zu | %zu |\n", share, plus, full_width);
  }

  std::printf(
      "\nMarks between two Latin characters: %zu, %zu of them full-width. Clear width of the "
      "cell from the middle of one neighbour to the other's, in pitches:\n\n",
      marks.size(),
      static_cast<std::size_t>(std::count_if(marks.begin(), marks.end(),
                                             [](const MarkSample& m) { return m.full_width; })));
  std::printf(
      "| font | px | half-width marks | full-width marks | half-width max | full-width min | "
      "read as the other form | rule errors |\n|---|---|---|---|---|---|---|---|\n");
  std::map<std::pair<std::string, int>, std::vector<MarkSample>> mark_groups;
  for (const auto& m : marks) mark_groups[{m.font, m.size}].push_back(m);
  for (const auto& [key, group] : mark_groups) {
    std::vector<float> half, full;
    std::size_t other_form = 0;
    for (const auto& m : group) {
      (m.full_width ? full : half).push_back(m.mark.clear);
      // Judges the character form the model read, independently of the cell width, so the table
      // shows whether measuring the cell does better than trusting the reading.
      other_form += m.mark.read_full_width != m.full_width ? 1 : 0;
    }
    // Where the half-width maximum lies below the full-width minimum, one threshold separates the
    // two forms in that row without error. Where they overlap, no threshold can.
    std::printf("| %s | %d | %zu | %zu | %.2f | %.2f | %zu | %zu |\n", key.first.c_str(),
                key.second, half.size(), full.size(), quantile(half, 1.0), quantile(full, 0.0),
                other_form, mark_errors(group, rule));
  }
  // Tries the clear width of every mark as the threshold and keeps the best. The marks are not
  // sorted, so among equally good widths the one recorded first wins.
  const auto by_clear = [&] {
    std::pair<std::size_t, float> best{marks.size(), 0.0f};
    for (const auto& candidate : marks) {
      ql::ocr::SpaceRule r;
      r.full_width_cell = candidate.mark.clear;
      const std::size_t n = mark_errors(marks, r);
      if (n < best.first) best = {n, candidate.mark.clear};
    }
    return best;
  }();
  std::printf(
      "\nThe rule (full-width from %.2f pitch): %zu errors; the best threshold %.3f: %zu.\n",
      rule.full_width_cell, mark_errors(marks, rule), by_clear.second, by_clear.first);
  std::printf("\n| full-width from | mark errors | gap errors |\n|---|---|---|\n");
  for (float t : {1.0f, 1.1f, 1.2f, 1.25f, 1.3f, 1.35f, 1.4f, 1.5f, 1.6f}) {
    ql::ocr::SpaceRule r;
    r.full_width_cell = t;
    // The cell width also moves the gap errors: a mark newly taken as full-width rules out word
    // gaps on both its sides. The two columns show what a change gains for marks and costs for
    // gaps.
    std::printf("| %.2f | %zu | %zu |\n", t, mark_errors(marks, r), errors(samples, r));
  }
  for (const auto& m : marks) {
    if (rule.is_full_width_cell(m.mark) == m.full_width) continue;
    std::printf("- %s %d px, \"%s\": %s mark taken as %s, clear %.3f\n", m.font.c_str(), m.size,
                m.line.c_str(), m.full_width ? "full-width" : "half-width",
                m.full_width ? "half-width" : "full-width", m.mark.clear);
  }

  std::size_t spaced_script_gaps = 0;
  for (const auto& s : script_samples) spaced_script_gaps += s.spaced ? 1 : 0;
  std::printf(
      "\nGaps between a Chinese character and a Latin letter or digit without a space read by "
      "the model: %zu, %zu of them spaced in the text.\n\n",
      script_samples.size(), spaced_script_gaps);
  std::printf(
      "| font | px | unspaced | spaced | unspaced width p50 / max | spaced width min / p50 | "
      "rule errors |\n|---|---|---|---|---|---|---|\n");
  std::map<std::pair<std::string, int>, std::vector<ScriptSample>> script_groups;
  for (const auto& s : script_samples) script_groups[{s.font, s.size}].push_back(s);
  const auto script_errors = [](const std::vector<ScriptSample>& group,
                                const ql::ocr::SpaceRule& r) {
    std::size_t n = 0;
    for (const auto& s : group) n += r.is_space_between_scripts(s.gap) != s.spaced ? 1 : 0;
    return n;
  };
  for (const auto& [key, group] : script_groups) {
    std::vector<float> unspaced, spaced;
    for (const auto& s : group) (s.spaced ? spaced : unspaced).push_back(s.gap.width);
    std::printf("| %s | %d | %zu | %zu | %.2f / %.2f | %.2f / %.2f | %zu |\n", key.first.c_str(),
                key.second, unspaced.size(), spaced.size(), quantile(unspaced, 0.5),
                quantile(unspaced, 1.0), quantile(spaced, 0.0), quantile(spaced, 0.5),
                script_errors(group, rule));
  }
  std::printf("\n| space from | errors beside a letter | errors beside a digit |\n|---|---|---|\n");
  for (float t : {0.124f, 0.145f, 0.166f, 0.187f, 0.208f, 0.229f, 0.25f}) {
    ql::ocr::SpaceRule r;
    // Letters and digits have thresholds of their own. Setting both to the same value is harmless,
    // since the samples are split by kind below and each column reads just one of them.
    r.share_between_scripts = t;
    r.share_between_scripts_digit = t;
    std::vector<ScriptSample> letters, digits;
    for (const auto& s : script_samples) (s.gap.digit ? digits : letters).push_back(s);
    std::printf("| %.3f | %zu of %zu | %zu of %zu |\n", t, script_errors(letters, r),
                letters.size(), script_errors(digits, r), digits.size());
  }
  for (const auto& s : script_samples) {
    if (rule.is_space_between_scripts(s.gap) == s.spaced) continue;
    std::printf("- %s %d px, \"%s\": %s, width %.3f, score %.4f\n", s.font.c_str(), s.size,
                s.pair.c_str(), s.spaced ? "space missed" : "space put in", s.gap.width,
                s.gap.space_score);
  }

  std::printf("\nErrors of the rule:\n\n");
  for (const auto& s : samples) {
    if (rule.is_word_gap(weighed(s, rule)) == s.word_gap) continue;
    std::printf("- %s %d px, \"%s\": %s, width %.3f, score %.4f\n", s.font.c_str(), s.size,
                s.pair.c_str(), s.word_gap ? "word gap missed" : "space put into a word",
                s.gap.width, s.gap.space_score);
  }
  // Errors of the rule are the result being measured, so they do not make the run fail. A non-zero
  // status means that the runtime or a model could not be loaded.
  return 0;
}
