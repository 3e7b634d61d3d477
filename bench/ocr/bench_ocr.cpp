// Measures the local OCR engine on generated screenshot-like images: its total time against
// the time spent inside the runtime's run calls, line recognition one line per run against
// runs of similar width, time against the Tesseract fall-back (one thread), and the
// character and Latin word error rates of each. Prints two Markdown tables. With
// --reference, a second local engine made from another model folder (the downloaded models,
// say) is timed in the same loop, one call after the other, and so under the same load.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
#include "support/temp_dir.hpp"
#include "text_image.hpp"
#include "ui_screen.hpp"
#include "written_images.hpp"

namespace {
using ql::test::Rgb;
using ql::test::TextRun;
using Clock = std::chrono::steady_clock;

// One row of the screen: its extent from top to bottom and its text, left to right.
struct TruthRow {
  int top = 0, bottom = 0;
  std::string text;
};

struct Sample {
  std::string name;
  ql::test::TextImage image;
  std::string truth;  // the text in reading order, one line per run
  std::vector<TruthRow> rows;
};

// Every run a row of its own.
std::vector<TruthRow> rows_of_runs(const ql::test::TextImage& image,
                                   const std::vector<std::string>& texts) {
  std::vector<TruthRow> rows;
  for (std::size_t i = 0; i < texts.size() && i < image.boxes.size(); ++i) {
    const auto& b = image.boxes[i];
    rows.push_back({b.y, b.y + b.height, texts[i]});
  }
  return rows;
}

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
  Sample s{std::move(name), ql::test::render_lines(lines, font_px, colour, background), "", {}};
  for (const auto& l : lines) s.truth += (s.truth.empty() ? "" : "\n") + l;
  s.rows = rows_of_runs(s.image, lines);
  return s;
}

// A full-HD screen: a title bar, then about 30 rows of text at several sizes and indents.
Sample dense_screenshot() {
  std::vector<TextRun> runs;
  std::vector<std::string> texts;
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
  for (const auto& r : runs) texts.push_back(r.text);
  Sample s{"dense 1920x1080, 31 lines",
           ql::test::render_runs(1920, 1080, {246, 246, 246}, runs),
           truth,
           {}};
  s.rows = rows_of_runs(s.image, texts);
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
  Sample s{"12-18px " + font, ql::test::render_runs(640, y + 8, background, runs), truth, {}};
  s.rows = rows_of_runs(s.image, kScreenCorpus);
  return s;
}

// Cells of the UI screens: short labels and captions, values with digits and units, in
// English and mixed with Chinese (none of them tunes how spaces are found).
const std::vector<std::string> kUiCells = {
    "Enable dark",
    "time out after 30 s",
    "Apply",
    "常规 General",
    "Show tray icon",
    "Retry in 5 s",
    "Cancel",
    "Start on login",
    "Cache 256 MB",
    "Reset all",
    "外观 Appearance",
    "Font size 14 px",
    "Line height 1.4",
    "Zoom 125 %",
    "Save",
    "Volume 80 %",
    "Width 1280 px",
    "Delay 200 ms",
    "Close tab",
    "Every 15 min",
    "Max 10 tabs",
    "Keep 7 days",
    "New window",
    "3 new items",
    "Free 12.4 GB",
    "Up 2 h 15 min",
    "Open file",
    "CPU 37 %",
    "RAM 4.2 GB",
    "Port 8080",
    "Sign out",
    "Page 3 of 12",
    "Learn more",
    "Show more",
    "OK",
    "Copy link",
    "Select all",
    "Find next",
    "Go back",
    "Auto update",
    "Use proxy",
    "Block pop-ups",
    "Allow cookies",
    "Clear history",
    "Sync now",
    "Check spelling",
    "Word wrap",
    "Tab width 4",
    "Ln 12, Col 40",
    "UTF-8 LF",
    "Wi-Fi on",
    "Bluetooth off",
    "Do not disturb",
    "Night light",
    "Sound output",
    "Battery 64 %",
    "2 min left",
    "18:45 today",
    "Mon 9 Jun",
    "v1.8.2 beta",
    "Build 4711",
    "API key",
    "User name",
    "Time zone UTC+8",
    "语言 Language",
    "字体 Font",
    "主题 Theme",
    "下载 Downloads",
    "隐私 Privacy",
    "通知 Alerts",
    "网络 Network",
    "更新 Updates",
    "关于 About",
    "已保存 Saved",
    "帮助 Help",
    "共 8 项 8 items",
    "刷新 Refresh",
    "Send to 3 people",
    "Due in 2 days",
    "Size 1.5 MB",
    "Speed 12 Mbit/s",
    "Left 45 s",
    "Step 2 of 5",
    "Level 3",
    "Top 10 sites",
    "Scale 2x",
    "Edit",
    "Paste here",
    "Log in",
    "Apply now",
    "Mic input",
    "Home page",
    "Pin tab",
    "Mute site",
    "Print page",
    "Full screen",
};

// A 1920 x 1080 screen of UI rows, four cells each, in the theme's font and rendering.
Sample ui_sample(const std::string& name, const ql::test::UiTheme& theme, bool joined = false) {
  using Look = ql::test::UiCell::Look;
  std::vector<ql::test::UiRow> rows;
  for (std::size_t r = 0; r < 64; ++r) {
    ql::test::UiRow row;
    if (joined) {
      std::string text;
      for (std::size_t c = 0; c < 4; ++c) {
        text += (c == 0 ? "" : "   ") + kUiCells[(4 * r + c + 7 * (r / 24)) % kUiCells.size()];
      }
      rows.push_back({{text}});
      continue;
    }
    for (std::size_t c = 0; c < 4; ++c) {
      const std::string& text = kUiCells[(4 * r + c + 7 * (r / 24)) % kUiCells.size()];
      Look look = Look::plain;
      if (c == 0 && r % 9 == 4) look = Look::selected;
      if (c == 1 && r % 3 == 1) look = Look::muted;
      if (c == 2 && r % 4 == 2) look = Look::field;
      if (c == 3 && r % 2 == 0) look = Look::button;
      row.push_back({text, look});
    }
    rows.push_back(std::move(row));
  }
  ql::test::UiScreen screen = ql::test::ui_screen(theme, rows);
  Sample s{name, std::move(screen.image), "", {}};
  // The runs come row by row, left to right; a row is the runs whose ink overlaps its own.
  for (std::size_t i = 0; i < screen.runs.size(); ++i) {
    const auto& box = s.image.boxes[i];
    const std::string& text = screen.runs[i].text;
    s.truth += (s.truth.empty() ? "" : "\n") + text;
    const bool same_row =
        !s.rows.empty() && box.y < s.rows.back().bottom && box.y + box.height > s.rows.back().top;
    if (same_row) {
      s.rows.back().text += "\n" + text;
      s.rows.back().top = std::min(s.rows.back().top, box.y);
      s.rows.back().bottom = std::max(s.rows.back().bottom, box.y + box.height);
    } else {
      s.rows.push_back({box.y, box.y + box.height, text});
    }
  }
  return s;
}

// The toolkits' looks: GTK's DejaVu Sans and GNOME's Cantarell with whole-pixel advances,
// a browser's Liberation Sans placed at fractions of a pixel, a dark Qt theme with
// sub-pixel anti-aliasing and full hinting.
std::vector<std::pair<std::string, ql::test::UiTheme>> ui_themes() {
  using ql::test::FontRendering;
  ql::test::UiTheme gtk;
  gtk.font = "DejaVu Sans";
  gtk.font_px = 13;
  ql::test::UiTheme gnome;
  gnome.font = "Cantarell";
  gnome.font_px = 15;
  gnome.text = {46, 52, 54};
  gnome.background = {246, 245, 244};
  gnome.panel = {222, 221, 218};
  ql::test::UiTheme browser;
  browser.font = "Liberation Sans";
  browser.font_px = 16;
  browser.background = {255, 255, 255};
  browser.rendering.whole_pixel_advances = false;
  ql::test::UiTheme qt_dark;
  qt_dark.font = "Noto Sans CJK SC";
  qt_dark.font_px = 14;
  qt_dark.text = {239, 240, 241};
  qt_dark.muted = {160, 164, 168};
  qt_dark.background = {35, 38, 41};
  qt_dark.panel = {49, 54, 59};
  qt_dark.accent = {61, 174, 233};
  qt_dark.accent_text = {252, 252, 252};
  qt_dark.line = {70, 75, 80};
  qt_dark.rendering = {FontRendering::Antialias::subpixel, FontRendering::Hinting::full, true};
  // A Chinese Windows desktop: 9 pt (12 px) with ClearType; its UI face draws Latin and
  // Chinese alike, which Noto Sans CJK stands in for, and Arial's metrics for English apps.
  ql::test::UiTheme windows_cjk;
  windows_cjk.font = "Noto Sans CJK SC";
  windows_cjk.font_px = 12;
  windows_cjk.background = {255, 255, 255};
  windows_cjk.panel = {240, 240, 240};
  windows_cjk.accent = {0, 120, 215};
  windows_cjk.rendering = {FontRendering::Antialias::subpixel, FontRendering::Hinting::full, true};
  ql::test::UiTheme windows_arial = windows_cjk;
  windows_arial.font = "Liberation Sans";
  return {{"UI 13px DejaVu Sans (GTK)", gtk},
          {"UI 12px Noto Sans CJK SC (Windows)", windows_cjk},
          {"UI 12px Liberation Sans (Windows)", windows_arial},
          {"UI 15px Cantarell (GNOME)", gnome},
          {"UI 16px Liberation Sans (browser)", browser},
          {"UI 14px Noto Sans CJK SC (Qt, dark)", qt_dark}};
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

// Edit distance between two sequences.
template <typename T>
std::size_t edit_distance(const std::vector<T>& a, const std::vector<T>& b) {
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
  return prev[b.size()];
}

// Edit distance divided by the reference's length.
template <typename T>
double error_rate(const std::vector<T>& a, const std::vector<T>& b) {
  return a.empty() ? 0.0 : static_cast<double>(edit_distance(a, b)) / static_cast<double>(a.size());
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

// A line an engine read, where it read it.
struct PlacedLine {
  double middle_y = 0.0;
  double left = 0.0;
  std::string text;
};

std::vector<PlacedLine> placed_blocks(const ql::OcrDetail& detail) {
  std::vector<PlacedLine> lines;
  for (const auto& b : detail.blocks) {
    lines.push_back({b.y + b.height / 2.0, static_cast<double>(b.x), b.text});
  }
  return lines;
}

std::vector<PlacedLine> placed_lines(const ql::TesseractResult& result) {
  std::vector<PlacedLine> lines;
  for (const auto& line : result.lines) {
    if (line.words.empty()) continue;
    double top = line.words[0].y, bottom = top + line.words[0].height, left = line.words[0].x;
    for (const auto& w : line.words) {
      top = std::min(top, double{w.y});
      bottom = std::max(bottom, double{w.y + w.height});
      left = std::min(left, double{w.x});
    }
    lines.push_back({(top + bottom) / 2.0, left, line.text});
  }
  return lines;
}

// The Latin word error rate row by row: each line read goes to the row whose middle is
// nearest to its own, a row's lines are read left to right. Unlike the rate over the whole
// text, it does not count the order in which an engine lists the columns of a screen.
double row_word_error_rate(const std::vector<TruthRow>& rows, const std::vector<PlacedLine>& lines,
                           std::vector<std::string>* misread = nullptr) {
  if (rows.empty()) return 0.0;
  std::vector<std::vector<PlacedLine>> read(rows.size());
  for (const auto& line : lines) {
    std::size_t nearest = 0;
    double best = 1e18;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const double d = std::abs((rows[r].top + rows[r].bottom) / 2.0 - line.middle_y);
      if (d < best) best = d, nearest = r;
    }
    read[nearest].push_back(line);
  }
  std::size_t errors = 0, words = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::stable_sort(read[r].begin(), read[r].end(),
                     [](const auto& a, const auto& b) { return a.left < b.left; });
    std::string text;
    for (const auto& line : read[r]) text += line.text + "\n";
    const auto truth = latin_words(rows[r].text);
    words += truth.size();
    const std::size_t row_errors = edit_distance(truth, latin_words(text));
    errors += row_errors;
    if (misread != nullptr && row_errors > 0) misread->push_back(rows[r].text + " → " + text);
  }
  return words == 0 ? 0.0 : static_cast<double>(errors) / static_cast<double>(words);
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
  std::string image_folder;  // where to write the images, to look at them
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--repeats" && i + 1 < argc) repeats = std::max(1, std::atoi(argv[++i]));
    if (arg == "--models" && i + 1 < argc) models = argv[++i];
    if (arg == "--reference" && i + 1 < argc) reference_models = argv[++i];
    if (arg == "--only" && i + 1 < argc) only = argv[++i];
    if (arg == "--texts") show_texts = true;
    if (arg == "--no-fallback") with_fallback = false;
    if (arg == "--save-images" && i + 1 < argc) image_folder = argv[++i];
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
  for (const auto& [name, theme] : ui_themes()) samples.push_back(ui_sample(name, theme));
  for (auto [name, theme] : ui_themes()) {
    theme.row_height = theme.font_px * 4 / 3;
    theme.separators = false;
    samples.push_back(ui_sample("tight " + name, theme));
    samples.push_back(ui_sample("tight joined " + name, theme, true));
  }
  // Screenshots are often passed on as JPEG files, whose ringing and lost fine detail change
  // how the model and the space rule see the gaps between words.
  const std::size_t rendered = samples.size();
  for (std::size_t i = 0; i < rendered; ++i) {
    const std::string& name = samples[i].name;
    if (name.rfind("dense", 0) != 0 && name.rfind("UI ", 0) != 0) continue;
    Sample jpeg = samples[i];
    jpeg.name += " (JPEG 75)";
    jpeg.image.png = ql::test::convert_pngs({samples[i].image.png}, "JPEG", {"-quality", "75"});
    samples.push_back(std::move(jpeg));
  }
  std::erase_if(samples, [&](const Sample& s) { return s.name.find(only) == std::string::npos; });
  for (std::size_t i = 0; i < samples.size() && !image_folder.empty(); ++i) {
    ql::test::write_file(image_folder + "/" + std::to_string(i) + ".png", samples[i].image.png);
  }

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
    double total, runtime, detection, whole_image_detection, recognition, one_line_recognition,
        one_run_recognition, tesseract, fallback, reference;
    std::string truth, local, model_spaces, tesseract_text, fallback_text;
    double local_row_wer, model_spaces_row_wer, tesseract_row_wer;
  };
  std::vector<Row> rows;
  for (const auto& sample : samples) {
    std::vector<double> totals, runtimes, dets, whole_dets, recs, single_line_recs, one_run_recs,
        reference_totals;
    std::string local_text;
    std::vector<PlacedLine> local_lines, tess_lines, model_space_lines;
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
      local_lines = placed_blocks(detail.value());
      if (r % 2 == 0) time_reference();
      const auto tess_started = Clock::now();
      auto read = single.value()->recognize(sample.image.png);
      tess_times.push_back(seconds_since(tess_started));
      tess_text = read ? read->text : "";
      tess_lines = read ? placed_lines(read.value()) : std::vector<PlacedLine>{};
      runtimes.push_back(times.runtime);
      dets.push_back(times.detection);
      recs.push_back(times.recognition);

      // The same pipeline with one line per run, and with one run at a time, for comparison
      // (in the same loop, so that all see the same load).
      auto rgb = ql::ocr::decode_image_rgb(sample.image.png);
      const auto times_with = [&](auto&& change) {
        ql::ocr::PipelineParams params;
        change(params);
        ql::ocr::PipelineTimes times;
        cell.get()->with_pipeline([&](const ql::ocr::PpocrPipeline& p) {
          return p.run(rgb.value(), params, &times).ok();
        });
        return times;
      };
      single_line_recs.push_back(
          times_with([](auto& p) { p.recognition.max_batch = 1; }).recognition);
      one_run_recs.push_back(
          times_with([](auto& p) { p.recognition.concurrent_runs = 1; }).recognition);
      whole_dets.push_back(
          times_with([](auto& p) { p.detection.crop_to_content = false; }).detection);
    }
    std::vector<std::string> misread_rows;  // the local engine's, for --texts
    // The text with only the spaces the model read itself, for the word error rate the
    // space rule starts from.
    std::string model_spaces;
    cell.get()->with_pipeline([&](const ql::ocr::PpocrPipeline& p) {
      ql::ocr::PipelineParams params;
      params.recognition.spaces.enabled = false;
      auto boxes = p.run(ql::ocr::decode_image_rgb(sample.image.png).value(), params);
      if (boxes) {
        const ql::OcrDetail detail = ql::ocr_detail_from_boxes(boxes.value(), 0, 0);
        model_spaces = detail.fullText;
        model_space_lines = placed_blocks(detail);
      }
      return boxes.ok();
    });
    for (int r = 0; r < repeats && with_fallback; ++r) {
      const auto started = Clock::now();
      auto fb = ql::tesseract_fallback_recognize(sample.image.png, setup);
      fallback_times.push_back(seconds_since(started));
      fallback_text = fb ? fb.value() : "";
    }
    rows.push_back({sample.name, median(totals), median(runtimes), median(dets), median(whole_dets),
                    median(recs), median(single_line_recs), median(one_run_recs),
                    median(tess_times), fallback_times.empty() ? 0.0 : median(fallback_times),
                    reference_totals.empty() ? 0.0 : median(reference_totals), sample.truth,
                    local_text, model_spaces, tess_text, fallback_text,
                    row_word_error_rate(sample.rows, local_lines, &misread_rows),
                    row_word_error_rate(sample.rows, model_space_lines),
                    row_word_error_rate(sample.rows, tess_lines)});
    if (show_texts) {
      for (const std::string& row : misread_rows) std::cerr << "  misread row: " << row;
    }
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
      "| image | local total s | runtime s | overhead | det s | det s, whole image | rec s | rec "
      "s, "
      "1 line/run | rec s, 1 run at a time | tess 1 pass s | fall-back (6 variants) s | local / "
      "tess 1 pass |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    std::printf(
        "| %s | %.3f | %.3f | %.3fx | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %s | %.2fx |\n",
        r.name.c_str(), r.total, r.runtime, r.total / r.runtime, r.detection,
        r.whole_image_detection, r.recognition, r.one_line_recognition, r.one_run_recognition,
        r.tesseract, fallback_cell(r.fallback, "%.3f").c_str(), r.total / r.tesseract);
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
      "\n| image | Latin words | local CER | local WER | local WER by row | local WER by row, "
      "model's spaces only | tess CER | tess WER | tess WER by row | fall-back CER | fall-back "
      "WER |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    std::printf(
        "| %s | %zu | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %s | "
        "%s |\n",
        r.name.c_str(), latin_words(r.truth).size(), 100.0 * char_error_rate(r.truth, r.local),
        100.0 * word_error_rate(r.truth, r.local), 100.0 * r.local_row_wer,
        100.0 * r.model_spaces_row_wer, 100.0 * char_error_rate(r.truth, r.tesseract_text),
        100.0 * word_error_rate(r.truth, r.tesseract_text), 100.0 * r.tesseract_row_wer,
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
