/*
 * Measures and decodes OpenEXR data held in memory. exr_size opens the bytes through callbacks of
 * the core reader and rejects storage, windows and tiles it cannot accept; decode_exr opens them
 * again through a stream class and converts the pixels to 8 bits band by band. The two passes
 * share no state, and the second repeats none of the first one's checks, so the size has to be
 * approved before decoding.
 */
#include "ocr/image/exr_decode.hpp"

#include <Iex.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>
#include <openexr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace ql::ocr {
namespace {

// Rows decoded at a time: a band of half-float RGBA is kBandRows x width x 8 bytes.
constexpr int kBandRows = 64;

struct Bytes {
  std::string_view data;
};

int64_t read_at(exr_const_context_t, void* user, void* out, uint64_t size, uint64_t offset,
                exr_stream_error_func_ptr_t) {
  const std::string_view data = static_cast<Bytes*>(user)->data;
  // An offset at or past the end yields 0 bytes; without this test the subtraction below would
  // wrap. Near the end the read is short: 64 bytes asked at offset 90 of 100 give 10.
  if (offset >= data.size()) return 0;
  const auto n = static_cast<std::size_t>(std::min<uint64_t>(size, data.size() - offset));
  std::memcpy(out, data.data() + offset, n);
  return static_cast<int64_t>(n);
}

int64_t size_of(exr_const_context_t, void* user) {
  return static_cast<int64_t>(static_cast<Bytes*>(user)->data.size());
}

// The reader's own messages would go to stderr; its result code says enough.
void quiet(exr_const_context_t, exr_result_t, const char*) {}

// Owns the core context for one header read. The context keeps a pointer to bytes_, so the object
// must stay where it was built; the deleted copies rule out moves too. A failed open does not
// throw: check result() before using context().
class CoreReader {
 public:
  explicit CoreReader(std::string_view bytes, int max_side) : bytes_{bytes} {
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = &bytes_;
    init.read_fn = read_at;
    init.size_fn = size_of;
    init.error_handler_fn = quiet;
    // These bound each side on its own, not the area.
    init.max_image_width = init.max_image_height = max_side;
    init.max_tile_width = init.max_tile_height = max_side;
    result_ = exr_start_read(&context_, "image", &init);
  }
  ~CoreReader() {
    if (context_ != nullptr) exr_finish(&context_);
  }
  CoreReader(const CoreReader&) = delete;
  CoreReader& operator=(const CoreReader&) = delete;

  exr_context_t context() const { return context_; }
  exr_result_t result() const { return result_; }

 private:
  Bytes bytes_;
  exr_context_t context_ = nullptr;
  exr_result_t result_ = EXR_ERR_SUCCESS;
};

Error exr_error(exr_result_t code) {
  return Error{exr_get_default_error_message(code)};
}

// The bytes as the stream the RGBA interface reads; a read past the end throws, as the
// library expects of its streams.
class MemoryStream : public Imf::IStream {
 public:
  explicit MemoryStream(std::string_view bytes) : Imf::IStream("image"), bytes_(bytes) {}
  bool read(char c[], int n) override {
    // seekg accepts any position, so it is checked here, and before the subtraction, which would
    // wrap for a position past the end.
    if (n < 0 || at_ > bytes_.size() || bytes_.size() - at_ < static_cast<std::size_t>(n)) {
      throw Iex::InputExc("unexpected end of file");
    }
    std::memcpy(c, bytes_.data() + at_, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
    // False means the end has been reached, not that this read failed.
    return at_ < bytes_.size();
  }
  uint64_t tellg() override { return at_; }
  void seekg(uint64_t at) override { at_ = at; }

 private:
  std::string_view bytes_;
  uint64_t at_ = 0;
};

// Maps a linear value straight to 0..255 with no gamma curve: 0.5 becomes 127.5 and rounds to 128.
// Infinity is caught by the upper test, so lround only sees finite values.
uchar to_8_bits(float v) {
  if (!(v > 0.f)) return 0;  // negative and NaN
  if (v >= 1.f) return 255;
  return static_cast<uchar>(std::lround(v * 255.f));
}

}  // namespace

bool is_exr(std::string_view b) {
  return b.size() >= 4 && b.substr(0, 4) == std::string_view("\x76\x2F\x31\x01", 4);
}

Result<cv::Size> exr_size(std::string_view bytes, std::uint64_t max_pixels) {
  // The library's limits are ints, hence the cap. No side can exceed max_pixels in an acceptable
  // image, as the other side is at least 1.
  const int max_side = static_cast<int>(std::min<std::uint64_t>(max_pixels, INT32_MAX));
  const CoreReader reader(bytes, max_side);
  if (reader.result() != EXR_ERR_SUCCESS) return exr_error(reader.result());
  exr_storage_t storage = EXR_STORAGE_LAST_TYPE;
  exr_attr_box2i_t window{};
  if (const exr_result_t r = exr_get_storage(reader.context(), 0, &storage); r != EXR_ERR_SUCCESS)
    return exr_error(r);
  if (storage == EXR_STORAGE_DEEP_SCANLINE || storage == EXR_STORAGE_DEEP_TILED) {
    return fail("deep EXR images are not supported");
  }
  if (const exr_result_t r = exr_get_data_window(reader.context(), 0, &window);
      r != EXR_ERR_SUCCESS)
    return exr_error(r);
  // Window corners are inclusive and may be negative: -5 to 4 is 10 pixels. The 64-bit type keeps
  // extreme corners from overflowing.
  const auto w = static_cast<std::int64_t>(window.max.x) - window.min.x + 1;
  const auto h = static_cast<std::int64_t>(window.max.y) - window.min.y + 1;
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return fail("corrupt EXR data window");
  if (storage == EXR_STORAGE_TILED) {
    uint32_t tile_w = 0, tile_h = 0;
    exr_tile_level_mode_t levels{};
    exr_tile_round_mode_t rounding{};
    if (const exr_result_t r =
            exr_get_tile_descriptor(reader.context(), 0, &tile_w, &tile_h, &levels, &rounding);
        r != EXR_ERR_SUCCESS)
      return exr_error(r);
    // A small window can still declare huge tiles. Sides of 20000 x 20000 may each pass the
    // reader's limit and still make 400 million pixels.
    if (static_cast<std::uint64_t>(tile_w) * tile_h > max_pixels) {
      return fail("EXR tile too large: " + std::to_string(tile_w) + " x " + std::to_string(tile_h) +
                  " pixels");
    }
  }
  return cv::Size(static_cast<int>(w), static_cast<int>(h));
}

Result<cv::Mat> decode_exr(std::string_view bytes) {
  try {
    MemoryStream stream(bytes);
    // The file reads through stream, which is declared first so that it outlives it. Zero threads
    // keeps the work on the calling thread.
    Imf::RgbaInputFile file(stream, /*numThreads=*/0);
    const Imath::Box2i window = file.dataWindow();
    // Plain int arithmetic is enough only for windows exr_size has accepted.
    const int w = window.max.x - window.min.x + 1;
    const int h = window.max.y - window.min.y + 1;
    cv::Mat rgb(h, w, CV_8UC3);
    std::vector<Imf::Rgba> band(static_cast<std::size_t>(w) * std::min(h, kBandRows));
    // A height of 150 is read as bands of 64, 64 and 22 rows, all into the same buffer.
    for (int top = 0; top < h; top += kBandRows) {
      const int rows = std::min(kBandRows, h - top);
      // The library addresses pixel (x, y) of the window as base + x + y * w; the band holds
      // rows top.. of it. The sum is formed as an address so that no pointer leaves the band.
      const auto origin = static_cast<std::intptr_t>(window.min.x) +
                          (static_cast<std::intptr_t>(window.min.y) + top) * w;
      // With the window starting at (10, 20), w = 100 and top = 64, origin is 10 + 84 * 100 =
      // 8410, so pixel (10, 84) lands on the first element of the band. A negative origin works
      // too, because unsigned arithmetic wraps.
      const auto base = reinterpret_cast<std::uintptr_t>(band.data()) -
                        static_cast<std::uintptr_t>(origin) * sizeof(Imf::Rgba);
      file.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(base), 1, static_cast<std::size_t>(w));
      // Takes window coordinates with both ends included. The frame buffer must be set again
      // before each call, since base moves with top.
      file.readPixels(window.min.y + top, window.min.y + top + rows - 1);
      for (int y = 0; y < rows; ++y) {
        const Imf::Rgba* in = band.data() + static_cast<std::size_t>(y) * w;
        auto* out = rgb.ptr<cv::Vec3b>(top + y);
        for (int x = 0; x < w; ++x) {
          out[x] = cv::Vec3b(to_8_bits(in[x].r), to_8_bits(in[x].g), to_8_bits(in[x].b));
        }
      }
    }
    return rgb;
  } catch (const std::exception& e) {
    // Errors thrown by the library, by MemoryStream or by a failed allocation become a failed
    // result; rows already converted are discarded.
    return fail(e.what());
  }
}

}  // namespace ql::ocr
