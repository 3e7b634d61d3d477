// The native parts of shot_region, each timed on its own on the X server of $DISPLAY:
// capturing the screen (XShm), cropping and encoding the selection as PNG with its data
// address, building the event record the pages receive, and recognising the crop with the
// local engine (warm). Prints one JSON object of medians in milliseconds. Usage:
//   ql_shot_parts_bench --screen 1920x1080 --crop 40,40,1200,700 [--rounds 9] [--no-ocr]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "ocr/ppocr/rapid_ocr.hpp"
#include "ocr/shot/ocr_detail_json.hpp"
#include "ocr/shot/shot_png.hpp"
#include "ocr_test_support.hpp"
#include "platform/x11/x11_screen.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double median_ms(const std::function<void()>& work, int rounds) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

const char* value_of(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

bool flag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ql;
  int screen_w = 0, screen_h = 0;
  std::sscanf(value_of(argc, argv, "--screen", "1920x1080"), "%dx%d", &screen_w, &screen_h);
  int cx = 0, cy = 0, cw = 0, ch = 0;
  std::sscanf(value_of(argc, argv, "--crop", "40,40,1200,700"), "%d,%d,%d,%d", &cx, &cy, &cw, &ch);
  const int rounds = std::max(1, std::atoi(value_of(argc, argv, "--rounds", "9")));

  platform::X11Screen screen;
  platform::ScreenImage image;
  const double capture = median_ms(
      [&] {
        auto taken = screen.capture({0, 0, screen_w, screen_h});
        if (!taken) {
          std::cerr << "capture: " << taken.error().message << '\n';
          std::exit(1);
        }
        image = std::move(*taken);
      },
      rounds);

  const shot::CropRect crop{cx, cy, static_cast<std::uint32_t>(cw), static_cast<std::uint32_t>(ch)};
  std::string png, address;
  const double encode = median_ms(
      [&] {
        png = shot::encode_png(image, crop).value();
        address = shot::png_data_address(png);
      },
      rounds);

  // What the host does once per delivery: the payload in its record, as JSON text for pages.
  std::string record;
  const json payload = {{"height", ch},
                        {"image", address},
                        {"msg", "正在识别截图文字…"},
                        {"shotMode", "image"},
                        {"width", cw}};
  const double record_ms = median_ms(
      [&] {
        record = to_page_json(
            json{{"event", "inplace-shot-pending"}, {"payload", payload}, {"target", "inplace"}});
      },
      rounds);

  ordered_json out = {{"screen", std::to_string(screen_w) + "x" + std::to_string(screen_h)},
                      {"crop", std::to_string(cw) + "x" + std::to_string(ch)},
                      {"captureMs", capture},
                      {"cropEncodeMs", encode},
                      {"pngBytes", png.size()},
                      {"recordBytes", record.size()},
                      {"recordMs", record_ms}};
  if (!flag(argc, argv, "--no-ocr")) {
    test::shared_engine_cell();  // created before the timing: the program keeps a warm engine
    std::size_t blocks = 0;
    std::string detail_record;
    out["recognitionMs"] = median_ms(
        [&] {
          auto detail = rapid_ocr_recognize(test::shared_engine_cell(), std::nullopt, png);
          if (!detail) {
            std::cerr << "recognition: " << detail.error().message << '\n';
            std::exit(1);
          }
          blocks = detail->blocks.size();
          detail_record = to_page_json(shot::ocr_detail_to_json(*detail));
        },
        std::max(1, rounds / 3));
    out["blocks"] = blocks;
    out["detailBytes"] = detail_record.size();
  }
  std::cout << out.dump() << '\n';
  return 0;
}
