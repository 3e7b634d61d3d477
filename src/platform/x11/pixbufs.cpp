#include "platform/x11/pixbufs.hpp"

namespace ql::platform::x11 {

namespace {

Result<PixbufPtr> decode_with(GdkPixbufLoader* raw_loader, const unsigned char* png,
                              std::size_t size) {
  auto loader = adopt(raw_loader);
  if (!loader) return fail("no image decoder");
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), png, size, &error);
  GErrorPtr write_error(error);
  error = nullptr;
  // Closing is needed to finish the image and to free the loader's state either way.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
  GErrorPtr close_error(error);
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
  return decode_with(gdk_pixbuf_loader_new_with_type("png", nullptr), png, size);
}

Result<PixbufPtr> decode_image(const unsigned char* bytes, std::size_t size) {
  return decode_with(gdk_pixbuf_loader_new(), bytes, size);
}

}  // namespace ql::platform::x11
