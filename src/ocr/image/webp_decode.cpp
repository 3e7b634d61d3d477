#include "ocr/image/webp_decode.hpp"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace ql::ocr {
namespace {

constexpr std::size_t kRiffHeader = 12;  // "RIFF", size, "WEBP"
constexpr std::size_t kChunkHeader = 8;  // fourcc, size

std::uint32_t le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// The file up to the end of its first frame's chunk (ANMF), so that the demuxer indexes one
// frame only: it keeps a record for every frame of what it is given, and a file of tiny
// frames would make those records several times the file's size.
std::optional<std::string_view> through_first_frame(std::string_view b) {
  std::size_t at = kRiffHeader;
  while (at + kChunkHeader <= b.size()) {
    const std::uint64_t size = le32(b, at + 4);
    const std::uint64_t end = at + kChunkHeader + size + (size & 1);
    if (b.substr(at, 4) == "ANMF") {
      if (end > b.size()) return std::nullopt;
      return b.substr(0, static_cast<std::size_t>(end));
    }
    if (end > b.size()) return std::nullopt;
    at = static_cast<std::size_t>(end);
  }
  return std::nullopt;
}

struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
using DemuxPtr = std::unique_ptr<WebPDemuxer, DemuxDeleter>;

struct FirstFrame {
  DemuxPtr demux;  // holds what the iterator's fragment points into
  cv::Size canvas;
  WebPIterator frame{};
  FirstFrame() = default;
  FirstFrame(const FirstFrame&) = delete;
  FirstFrame& operator=(const FirstFrame&) = delete;
  ~FirstFrame() { WebPDemuxReleaseIterator(&frame); }
};

Result<std::unique_ptr<FirstFrame>> first_frame(std::string_view bytes) {
  const auto prefix = through_first_frame(bytes);
  if (!prefix) return fail("animated WebP without a whole first frame");
  const WebPData data{reinterpret_cast<const std::uint8_t*>(prefix->data()), prefix->size()};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  auto out = std::make_unique<FirstFrame>();
  out->demux.reset(WebPDemuxPartial(&data, &state));
  if (!out->demux || state < WEBP_DEMUX_PARSED_HEADER) return fail("corrupt WebP data");
  out->canvas = cv::Size(static_cast<int>(WebPDemuxGetI(out->demux.get(), WEBP_FF_CANVAS_WIDTH)),
                         static_cast<int>(WebPDemuxGetI(out->demux.get(), WEBP_FF_CANVAS_HEIGHT)));
  if (!WebPDemuxGetFrame(out->demux.get(), 1, &out->frame) || !out->frame.complete)
    return fail("animated WebP without a whole first frame");
  return out;
}

}  // namespace

bool is_animated_webp(std::string_view b) {
  return b.size() >= 21 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP" &&
         b.substr(12, 4) == "VP8X" && (static_cast<unsigned char>(b[20]) & ANIMATION_FLAG) != 0;
}

Result<cv::Size> animated_webp_size(std::string_view bytes) {
  QL_TRY_ASSIGN(const auto frame, first_frame(bytes));
  return frame->canvas;
}

Result<cv::Mat> decode_animated_webp(std::string_view bytes) {
  QL_TRY_ASSIGN(const auto frame, first_frame(bytes));
  const WebPIterator& f = frame->frame;
  // The demuxer has checked that the frame lies within the canvas.
  cv::Mat canvas(frame->canvas, CV_8UC3, cv::Scalar::all(0));
  std::uint8_t* corner = canvas.ptr<std::uint8_t>(f.y_offset) + 3 * f.x_offset;
  const std::size_t room = static_cast<std::size_t>(canvas.dataend - corner);
  if (!WebPDecodeRGBInto(f.fragment.bytes, f.fragment.size, corner, room,
                         static_cast<int>(canvas.step))) {
    return fail("corrupt WebP frame");
  }
  return canvas;
}

}  // namespace ql::ocr
