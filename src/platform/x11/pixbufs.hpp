#pragma once
// Images for GTK and GDK, decoded from image files.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>

#include "core/gobject_ptr.hpp"
#include "core/result.hpp"

namespace ql::platform::x11 {

using PixbufPtr = GObjectPtr<GdkPixbuf>;

// The PNG file's image; the error is the decoder's text.
Result<PixbufPtr> decode_png(const unsigned char* png, std::size_t size);
// Any format GdkPixbuf decodes, told by the bytes themselves. An image whose header declares
// more than max_pixels is refused as soon as the header is read, before its pixels are
// allocated: a small file may declare gigabytes.
Result<PixbufPtr> decode_image(const unsigned char* bytes, std::size_t size,
                               std::uint64_t max_pixels);

}  // namespace ql::platform::x11
