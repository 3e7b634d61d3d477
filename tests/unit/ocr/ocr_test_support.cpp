#include "ocr_test_support.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "shell/debug_log.hpp"

namespace ql::test {
namespace fs = std::filesystem;

fs::path model_folder() {
  static const fs::path folder = [] {
    std::error_code ec;
    fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
      if (fs::exists(dir / "resources" / "ocr" / "det.onnx")) return dir / "resources" / "ocr";
    }
    throw std::runtime_error("resources/ocr not found: run tools/install-ocr-resources.sh");
  }();
  return folder;
}

OcrEngineCell& shared_engine_cell() {
  static OcrEngineCell cell;
  if (!cell.get()) {
    auto engine = create_local_engine_in(model_folder());
    if (!engine) throw std::runtime_error("local engine: " + engine.error().message);
    cell.store(engine.value());
  }
  return cell;
}

Result<OcrDetail> recognise(const std::string& bytes) {
  return rapid_ocr_recognize(shared_engine_cell(), std::nullopt, bytes);
}

LogWatch::LogWatch() {
  std::error_code ec;
  start_ = fs::file_size(debug_log_path(), ec);
  if (ec) start_ = 0;
}

std::vector<std::string> LogWatch::lines() const {
  std::ifstream in(debug_log_path(), std::ios::binary);
  in.seekg(static_cast<std::streamoff>(start_));
  const std::string prefix = "[" + std::to_string(::getpid()) + "] ";
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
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

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace ql::test
