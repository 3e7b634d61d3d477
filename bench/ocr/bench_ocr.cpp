// Measures the local OCR engine on generated screenshot-like images: its total time against
// the time spent inside the runtime's run calls, line recognition one line per run against
// runs of similar width, time against the Tesseract fall-back (one thread), and the
// character and Latin word error rates of each. Prints two Markdown tables. With
// --reference, a second local engine made from another model folder (the downloaded models,
// say) is timed in the same loop, one call after the other, and so under the same load.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/utf8.hpp"
#include "ocr/image/image_decode.hpp"
#include "ocr/ppocr/rapid_ocr.hpp"
#include "ocr/tesseract/tesseract_engine.hpp"
#include "ocr/tesseract/tesseract_fallback.hpp"
#include "text_image.hpp"

namespace {
using ql::test::Rgb;
using ql::test::TextRun;
using Clock = std::chrono::steady_clock;

struct Sample {
  std::string name;
  ql::test::TextImage image;
  std::string truth;  // the text in reading order, one line per run
};

const std::vector<std::string> kCorpus = {
    "文件 编辑 视图 窗口 帮助",
    "Settings > Privacy and security",
    "最近打开的项目（共 12 个）",
    "Download completed: report_2024.pdf",
    "请输入用户名和密码后点击登录",
    "The quick brown fox jumps over the lazy dog",
    "网络连接失败，请检查代理设置",
    "Version 2.0.1 (build 5836)",
    "今天的会议改到下午三点，在二楼会议室",
    "Press Ctrl+Shift+P to open the command palette",
    "已复制到剪贴板",
    "Error: file not found at /usr/local/share",
    "翻译结果将显示在这里",
    "Auto-save every 5 minutes",
    "搜索历史记录和收藏夹",
    "Sign in with your account to sync favourites",
    "字体大小：中等　行距：1.5 倍",
    "Recent changes were saved 3 minutes ago",
    "点击右上角的按钮可以切换深色模式",
    "Memory usage: 512 MB of 16 GB",
    "系统将在 30 秒后自动重启",
    "Open in new window",
    "数据已同步到云端，共 256 条记录",
    "Check for updates automatically",
    "输入法切换快捷键为 Alt+Shift",
    "Terms of Service and Privacy Policy",
    "正在识别截图文字，请稍候",
    "Battery 87% remaining, about 4 hours",
    "请选择要导入的术语表文件",
    "Upload failed, retry in 10 seconds",
    "本周共翻译了 1024 段文字",
    "Keyboard shortcuts and accessibility",
};

// Lines of a second screen, for the mixed-size images (none of them was used to tune how
// spaces are found between Latin words).
const std::vector<std::string> kScreenCorpus = {
    "Sort by name, date or size",
    "Last modified on 2025-11-04 09:30",
    "共享给 3 位成员 Shared with 3 members",
    "Show line numbers in the editor",
    "下一步 Next step: choose a folder",
    "Connected to Wi-Fi network Office_5G",
    "Exported 24 pages to report.docx",
    "按 Esc 退出全屏 Press Esc to exit full screen",
    "Font size 14 pt, line spacing 1.15",
    "Synced 2 minutes ago from your phone",
    "Delete 7 selected items permanently?",
    "版本说明 Release notes for v3.4.2",
    "Warning: disk space is running low",
    "Scheduled for Monday, 18 May 2026",
};

Sample lines_sample(std::string name, const std::vector<std::string>& lines, int font_px,
                    Rgb colour, Rgb background) {
  Sample s{std::move(name), ql::test::render_lines(lines, font_px, colour, background), ""};
  for (const auto& l : lines) s.truth += (s.truth.empty() ? "" : "\n") + l;
  return s;
}

// A full-HD screen: a title bar, then about 30 rows of text at several sizes and indents.
Sample dense_screenshot() {
  std::vector<TextRun> runs;
  std::string truth;
  int y = 12;
  runs.push_back({"Quorlin 翻译助手 - 设置与历史记录", 24, y, 18, {40, 40, 40}});
  truth = runs.back().text;
  y += 40;
  for (std::size_t i = 0; i < 30; ++i) {
    const int size = 15 + static_cast<int>(i % 4) * 2;
    const int indent = 24 + static_cast<int>(i % 3) * 40;
    std::string text = kCorpus[i % kCorpus.size()];
    if (i % 2 == 0) text += "  " + kCorpus[(i + 7) % kCorpus.size()];
    runs.push_back({text, indent, y, size, {30, 30, 30}});
    truth += "\n" + text;
    y += size + 14;
  }
  Sample s{"dense 1920x1080, 31 lines", ql::test::render_runs(1920, 1080, {246, 246, 246}, runs),
           truth};
  return s;
}

// A screen of UI lines at 12 to 18 px, one size after the other, in one font (Chinese
// characters fall back to a CJK font where the font has none).
Sample mixed_sizes(const std::string& font, Rgb colour, Rgb background) {
  std::vector<TextRun> runs;
  std::string truth;
  int y = 16;
  for (std::size_t i = 0; i < kScreenCorpus.size(); ++i) {
    const int size = 12 + static_cast<int>(i % 7);
    runs.push_back({kScreenCorpus[i], 20, y, size, colour, font});
    truth += (truth.empty() ? "" : "\n") + kScreenCorpus[i];
    y += size + 12;
  }
  return {"12-18px " + font, ql::test::render_runs(640, y + 8, background, runs), truth};
}

// Full-width forms of ASCII ("（", "：") read as their ASCII characters.
std::vector<char32_t> folded_scalars(const std::string& text) {
  std::vector<char32_t> out = ql::decode_utf8(text);
  for (char32_t& c : out) c = ql::ascii_form(c);
  return out;
}

std::vector<char32_t> scalars_without_blanks(const std::string& text) {
  std::vector<char32_t> out;
  for (char32_t c : folded_scalars(text)) {
    if (!ql::is_white_space(c)) out.push_back(c);
  }
  return out;
}

// The Latin words in reading order: runs of Latin characters, ended by white space or by
// any other character, so that Chinese text and its spacing play no part.
std::vector<std::u32string> latin_words(const std::string& text) {
  std::vector<std::u32string> words(1);
  for (char32_t c : folded_scalars(text)) {
    if (ql::is_latin(c)) {
      words.back() += c;
    } else if (!words.back().empty()) {
      words.emplace_back();
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// Edit distance between two sequences, divided by the reference's length.
template <typename T>
double error_rate(const std::vector<T>& a, const std::vector<T>& b) {
  std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      cur[j] =
          std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
    std::swap(prev, cur);
  }
  return a.empty() ? 0.0 : static_cast<double>(prev[b.size()]) / static_cast<double>(a.size());
}

// Over the non-blank characters: the engines handle blanks differently (Tesseract puts
// them between Chinese characters), and full-width punctuation counts as its ASCII form.
double char_error_rate(const std::string& truth, const std::string& text) {
  return error_rate(scalars_without_blanks(truth), scalars_without_blanks(text));
}

// Over the Latin words as sequences: a lost space makes two words one, two errors.
double word_error_rate(const std::string& truth, const std::string& text) {
  return error_rate(latin_words(truth), latin_words(text));
}

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Tesseract's OpenMP pool reads its limit when the library loads: restart with it set.
  if (std::getenv("OMP_THREAD_LIMIT") == nullptr) {
    setenv("OMP_THREAD_LIMIT", "1", 1);
    execv("/proc/self/exe", argv);
  }
  int repeats = 3;
  bool show_texts = false;  // print what each engine read, to see where the errors are
  std::string models = QL_SOURCE_MODEL_DIR;
  std::string reference_models;  // empty: no reference engine
  std::string only;              // run only the images whose name holds this
  bool with_fallback = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--repeats" && i + 1 < argc) repeats = std::max(1, std::atoi(argv[++i]));
    if (arg == "--models" && i + 1 < argc) models = argv[++i];
    if (arg == "--reference" && i + 1 < argc) reference_models = argv[++i];
    if (arg == "--only" && i + 1 < argc) only = argv[++i];
    if (arg == "--texts") show_texts = true;
    if (arg == "--no-fallback") with_fallback = false;
  }

  // Engine creation, timed for both folders in turn.
  std::vector<double> creations, reference_creations;
  ql::OcrEngineCell cell, reference_cell;
  for (int r = 0; r < repeats; ++r) {
    for (const auto& [folder, cell_, times] :
         {std::tuple{models, &cell, &creations},
          std::tuple{reference_models, &reference_cell, &reference_creations}}) {
      if (folder.empty()) continue;
      const auto started = Clock::now();
      auto engine = ql::create_local_engine_in(folder);
      times->push_back(seconds_since(started));
      if (!engine) {
        std::cerr << "bench_ocr: " << engine.error().message << " (models in " << folder << ")\n";
        return 1;
      }
      cell_->store(engine.value());
    }
  }

  std::vector<Sample> samples;
  samples.push_back(lines_sample("clean 22px", {kCorpus.begin(), kCorpus.begin() + 10}, 22,
                                 {0, 0, 0}, {255, 255, 255}));
  samples.push_back(lines_sample("small UI 12px", {kCorpus.begin() + 10, kCorpus.begin() + 20}, 12,
                                 {60, 60, 60}, {255, 255, 255}));
  samples.push_back(lines_sample("low contrast 13px", {kCorpus.begin() + 20, kCorpus.end()}, 13,
                                 {150, 150, 150}, {232, 232, 232}));
  samples.push_back(lines_sample("dark 14px", {kCorpus.begin() + 4, kCorpus.begin() + 14}, 14,
                                 {210, 210, 210}, {36, 36, 40}));
  samples.push_back(dense_screenshot());
  samples.push_back(mixed_sizes("DejaVu Sans", {30, 30, 30}, {255, 255, 255}));
  samples.push_back(mixed_sizes("Nimbus Sans", {50, 50, 50}, {245, 245, 245}));
  samples.push_back(mixed_sizes("Noto Sans CJK SC", {220, 220, 220}, {40, 42, 46}));
  std::erase_if(samples, [&](const Sample& s) { return s.name.find(only) == std::string::npos; });

  auto tesseract = ql::TesseractEngine::create(ql::tesseract_setup(ql::Environment::of_process()));
  const ql::TesseractSetup setup = [] {
    auto s = ql::tesseract_setup(ql::Environment::of_process());
    s.preferred = {"chi_sim+eng"};
    return s;
  }();
  auto single = ql::TesseractEngine::create(setup);
  if (!single) {
    std::cerr << "bench_ocr: " << single.error().message << "\n";
    return 1;
  }

  struct Row {
    std::string name;
    double total, runtime, detection, recognition, one_line_recognition, tesseract, fallback,
        reference;
    std::string truth, local, model_spaces, tesseract_text, fallback_text;
  };
  std::vector<Row> rows;
  for (const auto& sample : samples) {
    std::vector<double> totals, runtimes, dets, recs, single_line_recs, reference_totals;
    std::string local_text;
    std::vector<double> tess_times, fallback_times;
    std::string tess_text, fallback_text;
    // The reference engine and one Tesseract pass run in the same loop as the local engine,
    // the reference before it in every other round, so that load on the machine hits all alike.
    const auto time_reference = [&] {
      if (reference_models.empty()) return;
      const auto started = Clock::now();
      auto reference = ql::rapid_ocr_recognize(reference_cell, std::nullopt, sample.image.png);
      reference_totals.push_back(seconds_since(started));
      if (!reference || reference->fullText != local_text) {
        std::cerr << sample.name << ": the reference engine read something else\n";
      }
    };
    for (int r = 0; r < repeats; ++r) {
      if (r % 2 == 1) time_reference();
      ql::ocr::PipelineTimes times;
      const auto started = Clock::now();
      auto detail = ql::rapid_ocr_recognize(cell, std::nullopt, sample.image.png, &times);
      totals.push_back(seconds_since(started));
      if (!detail) {
        std::cerr << sample.name << ": " << detail.error().message << "\n";
        return 1;
      }
      local_text = detail->fullText;
      if (r % 2 == 0) time_reference();
      const auto tess_started = Clock::now();
      auto read = single.value()->recognize(sample.image.png);
      tess_times.push_back(seconds_since(tess_started));
      tess_text = read ? read->text : "";
      runtimes.push_back(times.runtime);
      dets.push_back(times.detection);
      recs.push_back(times.recognition);

      // The same pipeline with one line per run, for comparison (in the same loop, so that
      // both see the same load).
      auto rgb = ql::ocr::decode_image_rgb(sample.image.png);
      ql::ocr::PipelineParams one_by_one;
      one_by_one.recognition.max_batch = 1;
      ql::ocr::PipelineTimes slow;
      cell.get()->with_pipeline([&](const ql::ocr::PpocrPipeline& p) {
        return p.run(rgb.value(), one_by_one, &slow).ok();
      });
      single_line_recs.push_back(slow.recognition);
    }
    // The text with only the spaces the model read itself, for the word error rate the
    // space rule starts from.
    std::string model_spaces;
    cell.get()->with_pipeline([&](const ql::ocr::PpocrPipeline& p) {
      ql::ocr::PipelineParams params;
      params.recognition.spaces.enabled = false;
      auto boxes = p.run(ql::ocr::decode_image_rgb(sample.image.png).value(), params);
      if (boxes) {
        model_spaces = ql::ocr_detail_from_boxes(boxes.value(), 0, 0).fullText;
      }
      return boxes.ok();
    });
    for (int r = 0; r < repeats && with_fallback; ++r) {
      const auto started = Clock::now();
      auto fb = ql::tesseract_fallback_recognize(sample.image.png, setup);
      fallback_times.push_back(seconds_since(started));
      fallback_text = fb ? fb.value() : "";
    }
    rows.push_back({sample.name, median(totals), median(runtimes), median(dets), median(recs),
                    median(single_line_recs), median(tess_times),
                    fallback_times.empty() ? 0.0 : median(fallback_times),
                    reference_totals.empty() ? 0.0 : median(reference_totals), sample.truth,
                    local_text, model_spaces, tess_text, fallback_text});
    std::cerr << "bench_ocr: " << sample.name << " done\n";
  }

  // A skipped fall-back has no figures, rather than a time of 0 and an error rate of 100 %.
  const auto fallback_cell = [with_fallback](double value, const char* format) {
    if (!with_fallback) return std::string("–");
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return std::string(text);
  };
  std::printf(
      "| image | local total s | runtime s | overhead | det s | rec s | rec s, 1 line/run | tess 1 "
      "pass s | fall-back (6 variants) s | local / tess 1 pass |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    std::printf("| %s | %.3f | %.3f | %.3fx | %.3f | %.3f | %.3f | %.3f | %s | %.2fx |\n",
                r.name.c_str(), r.total, r.runtime, r.total / r.runtime, r.detection, r.recognition,
                r.one_line_recognition, r.tesseract, fallback_cell(r.fallback, "%.3f").c_str(),
                r.total / r.tesseract);
  }
  if (!reference_models.empty()) {
    std::printf(
        "\n| image | local total s | reference total s | local / reference | reference / "
        "tess 1 pass | local / tess 1 pass |\n|---|---|---|---|---|---|\n");
    for (const Row& r : rows) {
      std::printf("| %s | %.3f | %.3f | %.2fx | %.2fx | %.2fx |\n", r.name.c_str(), r.total,
                  r.reference, r.total / r.reference, r.reference / r.tesseract,
                  r.total / r.tesseract);
    }
  }
  std::printf("\nengine creation (median of %d): %.3f s", repeats, median(creations));
  if (!reference_models.empty()) {
    std::printf(", reference %.3f s (%.2fx)", median(reference_creations),
                median(creations) / median(reference_creations));
  }
  std::printf("\n");
  std::printf(
      "\n| image | Latin words | local CER | local WER | local WER, model's spaces only | tess "
      "CER | tess WER | fall-back CER | fall-back WER |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    std::printf(
        "| %s | %zu | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %s | %s |\n",
        r.name.c_str(), latin_words(r.truth).size(), 100.0 * char_error_rate(r.truth, r.local),
        100.0 * word_error_rate(r.truth, r.local), 100.0 * word_error_rate(r.truth, r.model_spaces),
        100.0 * char_error_rate(r.truth, r.tesseract_text),
        100.0 * word_error_rate(r.truth, r.tesseract_text),
        fallback_cell(100.0 * char_error_rate(r.truth, r.fallback_text), "%.2f %%").c_str(),
        fallback_cell(100.0 * word_error_rate(r.truth, r.fallback_text), "%.2f %%").c_str());
  }
  if (show_texts) {
    for (const Row& r : rows) {
      std::printf("\n## %s\n### local\n%s\n### tesseract\n%s\n", r.name.c_str(), r.local.c_str(),
                  r.tesseract_text.c_str());
    }
  }
  (void)tesseract;
  return 0;
}
