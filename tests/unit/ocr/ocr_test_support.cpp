/*
 * Gives the OCR tests a loaded engine, encoded images and a view of the debug log. Recognition
 * goes through one static cell, so the models load once and later calls reuse them. Pixel matrices
 * are copied into a Leptonica image, which the other overload encodes in memory. A log watch must
 * be built before the action under test, because it reads from the offset noted at construction.
 */
#include "ocr_test_support.hpp"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "core/concat.hpp"
#include "shell/debug_log.hpp"

namespace ql::test {
namespace fs = std::filesystem;

fs::path model_folder() {
  const fs::path folder = QL_SOURCE_MODEL_DIR;
  if (!fs::exists(folder / "det.onnx"))
    throw std::runtime_error(folder.string() + " not found: run tools/install-ocr-resources.sh");
  return folder;
}

OcrEngineCell& shared_engine_cell() {
  static OcrEngineCell cell;
  if (!cell.get()) {
    // A failed creation throws before the store, so the cell stays empty and the next call tries
    // again.
    auto engine = create_local_engine_in(model_folder());
    if (!engine) throw std::runtime_error("local engine: " + engine.error().message);
    cell.store(engine.value());
  }
  return cell;
}

std::string encode_image(PIX* pix, l_int32 format) {
  l_uint8* data = nullptr;
  size_t size = 0;
  if (pixWriteMem(&data, &size, pix, format) != 0 || data == nullptr) {
    lept_free(data);
    throw std::runtime_error("Leptonica could not write format " + std::to_string(format));
  }
  std::string bytes(reinterpret_cast<const char*>(data), size);
  lept_free(data);
  return bytes;
}

std::string encode_image(const cv::Mat& pixels, l_int32 format) {
  const int channels = pixels.channels();
  const auto destroy = [](PIX* p) { pixDestroy(&p); };
  std::unique_ptr<PIX, decltype(destroy)> pix(
      pixCreate(pixels.cols, pixels.rows, channels == 1 ? 8 : 32), destroy);
  if (!pix) throw std::runtime_error("no memory for the test image");
  // A new 32-bit PIX counts three samples per pixel; without this the PNG writer would drop the
  // alpha.
  if (channels == 4) pixSetSpp(pix.get(), 4);
  l_uint32* data = pixGetData(pix.get());
  const l_int32 wpl = pixGetWpl(pix.get());
  for (int y = 0; y < pixels.rows; ++y) {
    // wpl counts 32-bit words, padding included: a grey row of 5 pixels takes 2 words.
    l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
    const uchar* row = pixels.ptr<uchar>(y);
    for (int x = 0; x < pixels.cols; ++x) {
      const uchar* p = row + static_cast<std::ptrdiff_t>(x) * channels;
      if (channels == 1) {
        SET_DATA_BYTE(line, x, p[0]);
      } else {
        const l_uint32 alpha = channels == 4 ? p[3] : 255;
        // Red sits in the top byte, so R, G, B = 1, 2, 3 without alpha gives 0x010203ff.
        line[x] = (l_uint32{p[0]} << 24) | (l_uint32{p[1]} << 16) | (l_uint32{p[2]} << 8) | alpha;
      }
    }
  }
  return encode_image(pix.get(), format);
}

Result<OcrDetail> recognise(const std::string& bytes) {
  return rapid_ocr_recognize(shared_engine_cell(), std::nullopt, bytes);
}

LogWatch::LogWatch() {
  std::error_code ec;
  start_ = fs::file_size(debug_log_path(), ec);
  // On failure file_size returns the largest value; 0 makes a log created later be read from its
  // start.
  if (ec) start_ = 0;
}

std::vector<std::string> LogWatch::lines() const {
  std::ifstream in(debug_log_path(), std::ios::binary);
  in.seekg(static_cast<std::streamoff>(start_));
  const std::string prefix = ql::concat("[", std::to_string(::getpid()), "] ");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    // With process id 42, "[42] ready" is kept as "ready", while lines with another id are
    // dropped.
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

bool LogWatch::contains(const std::string& line) const {
  for (const auto& l : lines()) {
    if (l == line) return true;
  }
  return false;
}

}  // namespace ql::test
