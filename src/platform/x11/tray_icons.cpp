/*
 * Turns the embedded PNGs into one list of pixbufs, from which come both the packed pixel list for
 * the session bus and the single image for XEmbed. Decoding admits only 8-bit RGB images with
 * three or four channels, and the pixel conversion relies on that without checking again.
 */
#include "platform/x11/tray_icons.hpp"

#include <string>

#include "core/debug_log.hpp"

namespace ql::platform {
namespace {

constexpr int kXembedPreferredSize = 64;

// One pixmap: GdkPixbuf rows are RGB(A) with padding; the item wants packed A, R, G, B.
GVariant* argb_pixmap(GdkPixbuf* image) {
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  const bool alpha = gdk_pixbuf_get_has_alpha(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  const gsize size = static_cast<gsize>(width) * static_cast<gsize>(height) * 4;
  auto* argb = static_cast<guchar*>(g_malloc(size));
  guchar* out = argb;
  for (int y = 0; y < height; ++y) {
    // Rows start at multiples of the stride, not where the last one ended: 5 RGB pixels take 15
    // bytes, but the stride may be 16.
    const guchar* in = pixels + static_cast<gsize>(y) * static_cast<gsize>(stride);
    for (int x = 0; x < width; ++x, in += channels) {
      *out++ = alpha ? in[3] : 0xff;
      *out++ = in[0];
      *out++ = in[1];
      *out++ = in[2];
    }
  }
  // The variant takes the buffer over and calls g_free on it with its last reference, so it is not
  // freed here.
  GVariant* bytes =
      g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, argb, size, TRUE, g_free, argb);
  return g_variant_new("(ii@ay)", width, height, bytes);
}

bool is_8bit_rgb(GdkPixbuf* image) {
  const int channels = gdk_pixbuf_get_n_channels(image);
  return gdk_pixbuf_get_colorspace(image) == GDK_COLORSPACE_RGB &&
         gdk_pixbuf_get_bits_per_sample(image) == 8 &&
         channels == (gdk_pixbuf_get_has_alpha(image) ? 4 : 3);
}

}  // namespace

std::vector<PixbufPtr> decode_tray_icons(const std::vector<IconImage>& icons) {
  std::vector<PixbufPtr> images;
  for (const IconImage& icon : icons) {
    auto image = x11::decode_png(icon.png, icon.png_size);
    if (image && is_8bit_rgb(image.value().get()))
      images.push_back(std::move(image).value());
    else
      debug_log("tray: icon of " + std::to_string(icon.size) + " px does not decode");
  }
  return images;
}

GVariantPtr status_notifier_pixmaps(const std::vector<PixbufPtr>& images) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const PixbufPtr& image : images)
    g_variant_builder_add_value(&builder, argb_pixmap(image.get()));
  // The builder's result is floating; sinking it gives the returned pointer its own reference. No
  // images give a valid empty array.
  return GVariantPtr(g_variant_ref_sink(g_variant_builder_end(&builder)));
}

GdkPixbuf* xembed_image(const std::vector<PixbufPtr>& images) {
  GdkPixbuf* best = nullptr;
  int best_size = 0;
  for (const PixbufPtr& image : images) {
    const int size = gdk_pixbuf_get_width(image.get());
    // Widths 16, 32, 128, 64, 256 move the choice to 16, 32, 128, then 64, where it stays. Of
    // equal widths the first wins.
    const bool better = !best || (size >= kXembedPreferredSize
                                      ? best_size < kXembedPreferredSize || size < best_size
                                      : best_size < kXembedPreferredSize && size > best_size);
    if (better) {
      best = image.get();
      best_size = size;
    }
  }
  // Borrowed from the list: the caller gets no reference of its own.
  return best;
}

}  // namespace ql::platform
