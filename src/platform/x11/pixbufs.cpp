#include "platform/x11/pixbufs.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "core/concat.hpp"

namespace ql::platform::x11 {

namespace {

// The size the header declares, told before the decoder allocates the pixels.
struct DeclaredSize {
  std::uint64_t max_pixels = std::numeric_limits<std::uint64_t>::max();
  gint width = 0;
  gint height = 0;
  bool too_large = false;

  static void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer self) {
    auto* declared = static_cast<DeclaredSize*>(self);
    declared->width = width;
    declared->height = height;
    const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(width, 0)) *
                                 static_cast<std::uint64_t>(std::max(height, 0));
    if (pixels <= declared->max_pixels) return;
    declared->too_large = true;
    // No size at all: the format's decoders stop here instead of allocating.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }

  std::string refusal() const {
    return concat("the image is ", std::to_string(width), " x ", std::to_string(height),
                  " pixels, more than the ", std::to_string(max_pixels), " allowed");
  }
};

// Fed in pieces, so that a decoder which reads the header early stops at it.
constexpr std::size_t kPieceBytes = 64 * 1024;

Result<PixbufPtr> decode_with(GdkPixbufLoader* raw_loader, const unsigned char* bytes,
                              std::size_t size, DeclaredSize& declared) {
  auto loader = adopt(raw_loader);
  if (!loader) return fail("no image decoder");
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(&DeclaredSize::on_size_prepared),
                   &declared);
  GError* error = nullptr;
  bool written = true;
  for (std::size_t offset = 0; written && !declared.too_large && offset < size;
       offset += kPieceBytes) {
    written = gdk_pixbuf_loader_write(loader.get(), bytes + offset,
                                      std::min(kPieceBytes, size - offset), &error);
  }
  GErrorPtr write_error(error);
  error = nullptr;
  // Closing is needed to finish the image and to free the loader's state either way.
  const bool finish = written && !declared.too_large;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), finish ? &error : nullptr);
  GErrorPtr close_error(error);
  if (declared.too_large) return fail(declared.refusal());
  if (!written || !closed) {
    const GError* reason = write_error ? write_error.get() : close_error.get();
    return fail(reason ? reason->message : "the image does not decode");
  }
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!image) return fail("the image does not decode");
  return share(image);
}

}  // namespace

Result<PixbufPtr> decode_png(const unsigned char* png, std::size_t size) {
  DeclaredSize any_size;
  return decode_with(gdk_pixbuf_loader_new_with_type("png", nullptr), png, size, any_size);
}

Result<PixbufPtr> decode_image(const unsigned char* bytes, std::size_t size,
                               std::uint64_t max_pixels) {
  DeclaredSize declared{max_pixels};
  return decode_with(gdk_pixbuf_loader_new(), bytes, size, declared);
}

}  // namespace ql::platform::x11
