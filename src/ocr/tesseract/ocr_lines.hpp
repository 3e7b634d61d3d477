#pragma once
// The system OCR's lines with their boxes, as plain values: what the program holds of the line
// pass without the engine's libraries.
#include <cstdint>
#include <string>
#include <vector>

namespace ql {

struct OcrLineBox {
  std::string text;  // trimmed, never empty
  std::uint32_t x = 0, y = 0, width = 1, height = 1;
};

struct OcrLines {
  std::uint32_t width = 0, height = 0;  // the recognised image
  std::vector<OcrLineBox> lines;        // in the engine's reading order
};

}  // namespace ql
