#pragma once
// Windows bitmaps, read here rather than by Leptonica: it swaps red and blue of 32-bit
// files, reads 16-bit ones as grey and refuses bit-field files, which is what most programs
// write for 16 and 32 bits (and with the v4 and v5 headers).
#include <string_view>

#include <opencv2/core.hpp>

#include "core/result.hpp"

namespace ql::ocr {

bool is_bmp(std::string_view bytes);

// True for a BMP whose pixels are run-length encoded (4 or 8 bits), which decode_bmp
// leaves to another reader.
bool is_run_length_bmp(std::string_view bytes);

// The width and height the header declares, once the file is known to hold all the pixel
// rows they need (so a small file never stands for a large image).
Result<cv::Size> bmp_size(std::string_view bytes);

// RGB pixels (CV_8UC3) of an uncompressed or bit-field BMP: 1, 4 and 8 bits with a
// palette, 16, 24 and 32 bits; OS/2 1.x, v3, v4 and v5 headers; rows stored bottom-up or
// top-down. Alpha is dropped. Run-length-encoded files and files holding a JPEG or PNG are
// refused. The caller checks bmp_size against its own limits first.
Result<cv::Mat> decode_bmp(std::string_view bytes);

}  // namespace ql::ocr
