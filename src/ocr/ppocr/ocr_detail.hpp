#pragma once
// The recognised text of one image: blocks in reading order with their boxes.
#include <cstdint>
#include <string>
#include <vector>

namespace ql {

struct OcrBlock {
  std::string text;  // trimmed, never empty
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  float score = 0.0f;
};

struct OcrDetail {
  std::string fullText;  // the blocks' texts joined with "\n"
  std::vector<OcrBlock> blocks;
  std::uint32_t imgW = 0;
  std::uint32_t imgH = 0;
  std::string imageB64;  // "data:image/png;base64," + the recognised bytes, when attached
  std::string shotMode = "image";
};

}  // namespace ql
