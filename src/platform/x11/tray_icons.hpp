#pragma once
// The tray icon's images: decoded once from the embedded PNGs, shared by both kinds of icon.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <memory>
#include <vector>

#include "core/gobject_ptr.hpp"
#include "platform/tray.hpp"
#include "platform/x11/pixbufs.hpp"

namespace ql::platform {

using x11::PixbufPtr;

// The images that decode, in the given order; the others are logged and left out.
std::vector<PixbufPtr> decode_tray_icons(const std::vector<IconImage>& icons);

// The images as a StatusNotifierItem pixmap list, a(iiay): width, height and ARGB32 pixels
// in network byte order.
GVariantPtr status_notifier_pixmaps(const std::vector<PixbufPtr>& images);

// The image an XEmbed tray scales down best: the smallest one of at least 64 px, else the
// largest; nullptr when there is none.
GdkPixbuf* xembed_image(const std::vector<PixbufPtr>& images);

}  // namespace ql::platform
