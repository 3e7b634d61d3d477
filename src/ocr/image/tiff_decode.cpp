/*
 * Opens a TIFF held in memory through libtiff's client callbacks and converts its first image to
 * RGB. open_in_memory passes the address of a MemoryFile to libtiff, and the callbacks keep the
 * read position and the last error there. The MemoryFile must therefore outlive the handle, which
 * both public functions ensure by declaring it first. decode_tiled_tiff takes the pixels in stored
 * order and then turns them itself.
 */
#include "ocr/image/tiff_decode.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ocr/image/rgb_rows.hpp"

namespace ql::ocr {
namespace {

// The most libtiff may allocate at once for one strip or tile of a hostile file.
constexpr tmsize_t kMaxSingleAllocation = 256 << 20;

// The bytes libtiff reads through its client callbacks, and its last error text.
struct MemoryFile {
  // A view, not a copy: the caller's buffer must stay alive while the TIFF is open.
  std::string_view bytes;
  toff_t at = 0;
  std::string error;
};

tmsize_t read_bytes(thandle_t handle, void* out, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  // seek_to can leave the position past the end; testing that first keeps the unsigned subtraction
  // below from wrapping. Near the end the count returned is short.
  if (size < 0 || file->at >= file->bytes.size()) return 0;
  const auto n = std::min<toff_t>(static_cast<toff_t>(size), file->bytes.size() - file->at);
  std::memcpy(out, file->bytes.data() + file->at, n);
  file->at += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t) {
  return 0;
}

toff_t seek_to(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  // toff_t is unsigned, so a negative offset arrives as a huge value and the addition wraps to the
  // right place: from 100, an offset of -10 gives 90.
  const toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
  file->at = base + offset;
  return file->at;
}

// The bytes stand in for a mapped file: libtiff reads tiles in place, and only reads.
int map_bytes(thandle_t handle, void** base, toff_t* size) {
  auto* file = static_cast<MemoryFile*>(handle);
  *base = const_cast<char*>(file->bytes.data());
  *size = file->bytes.size();
  return 1;
}

// The bytes belong to the caller, so neither unmapping nor closing has anything to release.
void unmap_nothing(thandle_t, void*, toff_t) {}

int close_nothing(thandle_t) {
  return 0;
}

toff_t size_of(thandle_t handle) {
  return static_cast<MemoryFile*>(handle)->bytes.size();
}

// Text beyond 511 characters is cut, and a later error replaces an earlier one. Returning 1 marks
// the error as handled, so libtiff does not go on to its global handler.
int note_error(TIFF*, void* handle, const char*, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  static_cast<MemoryFile*>(handle)->error = text;
  return 1;
}

// Returning 1 here keeps warnings from reaching libtiff's default handler, which prints them.
int ignore_warning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Gives null on failure, with libtiff's reason in file.error if it reported one. The options are
// needed only during the open call and are freed on return.
TiffPtr open_in_memory(MemoryFile& file) {
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                       TIFFOpenOptionsFree);
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), note_error, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_warning, &file);
  return TiffPtr(TIFFClientOpenExt("image", "r", &file, read_bytes, write_nothing, seek_to,
                                   close_nothing, size_of, map_bytes, unmap_nothing,
                                   options.get()));
}

// The stored rows turned for display: orientation 1 is as stored, 2 to 8 mirror and turn.
cv::Mat oriented(cv::Mat rgb, unsigned orientation) {
  // Flip code 1 mirrors left to right, 0 top to bottom and -1 both. Cases 5 to 8 transpose first,
  // so width and height change places; 6 ends up a quarter turn clockwise and 8 a quarter turn
  // anticlockwise.
  cv::Mat out;
  switch (orientation) {
    case 2:
      cv::flip(rgb, out, 1);
      return out;
    case 3:
      cv::flip(rgb, out, -1);
      return out;
    case 4:
      cv::flip(rgb, out, 0);
      return out;
    case 5:
      cv::transpose(rgb, out);
      return out;
    case 6:
      cv::transpose(rgb, out);
      cv::flip(out, out, 1);
      return out;
    case 7:
      cv::transpose(rgb, out);
      cv::flip(out, out, -1);
      return out;
    case 8:
      cv::transpose(rgb, out);
      cv::flip(out, out, 0);
      return out;
    // Tag values outside 1 to 8 are also shown as stored.
    default:
      return rgb;
  }
}

}  // namespace

bool is_tiled_tiff(std::string_view bytes) {
  MemoryFile file{bytes};
  TiffPtr tif = open_in_memory(file);
  // A null handle, from bytes that do not open as a TIFF, gives false.
  return tif && TIFFIsTiled(tif.get());
}

Result<cv::Mat> decode_tiled_tiff(std::string_view bytes) {
  MemoryFile file{bytes};
  TiffPtr tif = open_in_memory(file);
  if (!tif) return fail(file.error.empty() ? "corrupt TIFF data" : file.error);
  char message[1024] = "";
  TIFFRGBAImage image{};
  // With stop_on_error set, a damaged tile fails the decode instead of leaving a gap in the
  // picture.
  if (!TIFFRGBAImageOK(tif.get(), message) ||
      !TIFFRGBAImageBegin(&image, tif.get(), /*stop_on_error=*/1, message)) {
    return fail(message[0] ? message : "unsupported TIFF data");
  }
  // Made only once Begin has succeeded, and declared after tif so that the image state is released
  // before the file is closed.
  std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&image, TIFFRGBAImageEnd);
  // Saved before the field is overwritten, as oriented needs the file's own value.
  const unsigned orientation = image.orientation;
  // Rows as stored; the orientation is applied below, the same way for every tag value.
  image.orientation = ORIENTATION_TOPLEFT;
  // Equal stored and requested orientations leave libtiff nothing to flip.
  image.req_orientation = ORIENTATION_TOPLEFT;
  const std::uint32_t w = image.width, h = image.height;
  // Widened before multiplying: 70000 x 70000 does not fit in 32 bits.
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
  if (!TIFFRGBAImageGet(&image, raster.data(), w, h)) {
    return fail(file.error.empty() ? "corrupt TIFF data" : file.error);
  }
  cv::Mat rgb = rgb_from_rows(
      static_cast<int>(w), static_cast<int>(h),
      [&](int y) { return raster.data() + static_cast<std::size_t>(y) * w; },
      [](const std::uint32_t* row, int x) {
        // libtiff packs red in the lowest byte and alpha in the highest: 0xFF102030 gives red
        // 0x30, green 0x20 and blue 0x10.
        const std::uint32_t v = row[x];
        return cv::Vec3b(static_cast<uchar>(TIFFGetR(v)), static_cast<uchar>(TIFFGetG(v)),
                         static_cast<uchar>(TIFFGetB(v)));
      });
  return oriented(std::move(rgb), orientation);
}

}  // namespace ql::ocr
