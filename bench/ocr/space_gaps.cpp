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

struct Theme {
  const char* name;
  Rgb colour;
  Rgb background;
  std::vector<std::string> fonts;
};

const std::vector<Theme> kThemes = {
    {"light",
     {20, 20, 20},
     {255, 255, 255},
     {"DejaVu Sans", "Noto Sans CJK SC", "Nimbus Sans", "DejaVu Serif"}},
    {"dark", {220, 220, 220}, {35, 35, 40}, {"DejaVu Sans", "Noto Sans CJK SC"}},
    {"low contrast", {140, 140, 140}, {230, 230, 230}, {"Nimbus Sans", "Noto Sans CJK SC"}},
};

struct Sample {
  std::string font;
  int size = 0;
  ql::ocr::LatinGap gap;
  bool word_gap = false;
  std::string pair;  // the two characters around the gap, as the model read them
};

// Case and full-width forms do not matter for lining the reading up with the text.
std::vector<char32_t> comparable(const std::string& text, std::vector<bool>* space_before) {
  std::vector<char32_t> out;
  bool pending = false;
  for (char32_t c : ql::decode_utf8(text)) {
    if (ql::is_white_space(c)) {
      pending = true;
      continue;
    }
    c = ql::ascii_form(c);
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    out.push_back(c);
    if (space_before != nullptr) space_before->push_back(pending);
    pending = false;
  }
  return out;
}

// The characters before and after the offset.
std::string around(const std::string& text, std::size_t offset) {
  const auto before = ql::decode_utf8(text.substr(0, offset));
  const auto after = ql::decode_utf8(text.substr(offset));
  if (before.empty() || after.empty()) return "";
  return ql::encode_utf8({before.back(), after.front()});
}

std::size_t non_blanks_before(const std::string& text, std::size_t offset) {
  return comparable(text.substr(0, offset), nullptr).size();
}

double quantile(std::vector<float> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

std::size_t errors(const std::vector<Sample>& samples, const ql::ocr::SpaceRule& rule) {
  std::size_t n = 0;
  for (const auto& s : samples) n += rule.is_word_gap(s.gap) != s.word_gap ? 1 : 0;
  return n;
}

// Gaps within 0.03 pitch (less than one input column) of the width the rule needs: the ones a
// pixel more or less of ink would turn.
std::size_t near_misses(const std::vector<Sample>& samples, const ql::ocr::SpaceRule& rule) {
  std::size_t n = 0;
  for (const auto& s : samples) n += std::abs(s.gap.width - rule.needed_width(s.gap)) < 0.03f;
  return n;
}

// The fewest errors any threshold on one measure alone makes.
template <typename Measure>
std::pair<std::size_t, float> best_single_threshold(const std::vector<Sample>& samples,
                                                    Measure measure) {
  std::vector<float> values;
  for (const auto& s : samples) values.push_back(measure(s));
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::pair<std::size_t, float> best{samples.size(), 0.0f};
  for (float t : values) {
    std::size_t n = 0;
    for (const auto& s : samples) n += (measure(s) >= t) != s.word_gap ? 1 : 0;
    if (n < best.first) best = {n, t};
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path models = QL_SOURCE_MODEL_DIR;
  std::string samples_file;  // every measured gap as tab-separated values, for other analyses
  std::string jpeg_quality;  // when set, every line is read from a JPEG of this quality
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
  params.spaces.enabled = false;
  std::vector<Sample> samples;
  std::size_t lines = 0, misread = 0, spoken = 0;
  for (const Theme& theme : kThemes) {
    for (const std::string& font : theme.fonts) {
      for (int size = 12; size <= 18; ++size) {
        for (const std::string& text : kTuningLines) {
          ++lines;
          const auto image =
              ql::test::render_lines({text}, size, theme.colour, theme.background, 24, font);
          auto rgb = ql::ocr::decode_image_rgb(
              jpeg_quality.empty()
                  ? image.png
                  : ql::test::convert_pngs({image.png}, "JPEG", {"-quality", jpeg_quality}));
          double runtime = 0.0;
          auto quads = ql::ocr::detect_text(det.value(), rgb.value(), {}, runtime);
          if (!quads) continue;
          std::vector<ql::ocr::Quad> left_to_right = quads.value();
          std::sort(left_to_right.begin(), left_to_right.end(),
                    [](const auto& a, const auto& b) { return a[0].x < b[0].x; });
          std::vector<cv::Mat> crops;
          for (const auto& q : left_to_right)
            crops.push_back(ql::ocr::crop_text_line(rgb.value(), q));
          auto read = ql::ocr::recognize_lines(rec.value(), dictionary, crops, params, runtime);
          if (!read) continue;

          std::vector<bool> space_before;
          const auto truth = comparable(text, &space_before);
          std::vector<char32_t> got;
          std::vector<std::pair<std::size_t, ql::ocr::LatinGap>> gaps;  // at a character index
          std::vector<std::string> reads;
          for (const auto& r : read.value()) {
            for (const auto& g : r.gaps) {
              gaps.push_back({got.size() + non_blanks_before(r.text, g.offset), g});
              reads.push_back(around(r.text, g.offset));
            }
            const auto part = comparable(r.text, nullptr);
            got.insert(got.end(), part.begin(), part.end());
          }
          if (got != truth) {
            ++misread;
            continue;
          }
          for (std::size_t i = 1; i < truth.size(); ++i) {
            spoken +=
                space_before[i] && ql::is_latin(truth[i - 1]) && ql::is_latin(truth[i]) ? 1 : 0;
          }
          for (std::size_t k = 0; k < gaps.size(); ++k) {
            const auto& [at, gap] = gaps[k];
            samples.push_back({font, size, gap, space_before[at], reads[k]});
            spoken -= space_before[at] ? 1 : 0;
          }
        }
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

  std::printf("\nErrors of the rule:\n\n");
  for (const auto& s : samples) {
    if (rule.is_word_gap(s.gap) == s.word_gap) continue;
    std::printf("- %s %d px, \"%s\": %s, width %.3f, score %.4f\n", s.font.c_str(), s.size,
                s.pair.c_str(), s.word_gap ? "word gap missed" : "space put into a word",
                s.gap.width, s.gap.space_score);
  }
  return 0;
}
