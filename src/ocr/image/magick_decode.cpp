#include "ocr/image/magick_decode.hpp"

#include <magick/MagickCore.h>

#include <memory>
#include <mutex>
#include <string>

namespace ql::ocr {
namespace {

// The library reads its configuration (the system's resource policy among it) once per
// process. Pixels stay in memory, within that policy's limit: a hostile file never makes
// the library spill a pixel cache into temporary files, and decoding uses the caller's
// thread only.
void start_magick() {
  static std::once_flag once;
  std::call_once(once, [] {
    MagickCoreGenesis(nullptr, MagickFalse);
    SetMagickResourceLimit(DiskResource, 0);
    SetMagickResourceLimit(MapResource, 0);
    SetMagickResourceLimit(ThreadResource, 1);
  });
}

const char* name_of(MagickCoder coder) {
  switch (coder) {
    case MagickCoder::tga:
      return "TGA";
    case MagickCoder::ico:
      return "ICO";
    case MagickCoder::dds:
      return "DDS";
    case MagickCoder::hdr:
      return "HDR";
    case MagickCoder::bmp:
      return "BMP";
  }
  return "";
}

struct ImageListDeleter {
  void operator()(Image* image) const { DestroyImageList(image); }
};
using ImageList = std::unique_ptr<Image, ImageListDeleter>;

struct ImageInfoDeleter {
  void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};
struct ExceptionDeleter {
  void operator()(ExceptionInfo* exception) const { DestroyExceptionInfo(exception); }
};
using Exception = std::unique_ptr<ExceptionInfo, ExceptionDeleter>;

// The library's reason without the file name and source location it appends
// ("improper image header `' @ error/tga.c/ReadTGAImage/224").
std::string reason_of(const ExceptionInfo& exception) {
  std::string text = exception.reason ? exception.reason : "corrupt image data";
  const std::size_t cut = text.find(" `");
  if (cut != std::string::npos) text.resize(cut);
  const std::size_t at = text.find(" @ ");
  if (at != std::string::npos) text.resize(at);
  return text;
}

// The whole list the coder reads, or its header pass when ping; an error (not a warning)
// fails the read even when the coder kept what it had.
Result<ImageList> read_list(std::string_view bytes, MagickCoder coder, bool ping) {
  start_magick();
  std::unique_ptr<ImageInfo, ImageInfoDeleter> info(AcquireImageInfo());
  Exception exception(AcquireExceptionInfo());
  if (!info || !exception) return fail("out of memory");
  CopyMagickString(info->magick, name_of(coder), MaxTextExtent);
  // Mip levels are smaller copies of the first; faces and slices after it are read.
  SetImageOption(info.get(), "dds:skip-mipmaps", "true");
  ImageList list(ping ? PingBlob(info.get(), bytes.data(), bytes.size(), exception.get())
                      : BlobToImage(info.get(), bytes.data(), bytes.size(), exception.get()));
  if (exception->severity >= ErrorException || !list) return fail(reason_of(*exception));
  return list;
}

const Image* largest_of(const Image* list) {
  const Image* best = list;
  for (const Image* image = list; image != nullptr; image = GetNextImageInList(image)) {
    if (image->columns * image->rows > best->columns * best->rows) best = image;
  }
  return best;
}

}  // namespace

Result<MagickHeader> magick_image_header(std::string_view bytes, MagickCoder coder) {
  QL_TRY_ASSIGN(const ImageList list, read_list(bytes, coder, /*ping=*/true));
  MagickHeader header;
  for (const Image* image = list.get(); image != nullptr; image = GetNextImageInList(image)) {
    header.all_pixels += static_cast<std::uint64_t>(image->columns) * image->rows;
    ++header.images;
  }
  const Image* shown = largest_of(list.get());
  if (shown->columns > INT32_MAX || shown->rows > INT32_MAX) return fail("image too large");
  header.size = cv::Size(static_cast<int>(shown->columns), static_cast<int>(shown->rows));
  return header;
}

Result<cv::Mat> decode_with_magick(std::string_view bytes, MagickCoder coder) {
  QL_TRY_ASSIGN(const ImageList list, read_list(bytes, coder, /*ping=*/false));
  const Image* shown = largest_of(list.get());
  cv::Mat rgb(static_cast<int>(shown->rows), static_cast<int>(shown->columns), CV_8UC3);
  Exception exception(AcquireExceptionInfo());
  if (!exception) return fail("out of memory");
  if (ExportImagePixels(shown, 0, 0, shown->columns, shown->rows, "RGB", CharPixel, rgb.data,
                        exception.get()) == MagickFalse) {
    return fail(reason_of(*exception));
  }
  return rgb;
}

}  // namespace ql::ocr
