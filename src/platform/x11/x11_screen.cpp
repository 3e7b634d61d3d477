#include "platform/x11/x11_screen.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <memory>

namespace ql::platform {
namespace {

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_display_get_xdisplay(display);
}

struct XImageDeleter {
  void operator()(XImage* image) const {
    if (image) XDestroyImage(image);
  }
};

// The top bits of a channel mask's value, as 8 bits.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const unsigned long value = (pixel & mask) >> shift;
  const unsigned long top = mask >> shift;
  return static_cast<std::uint8_t>(value * 255u / top);
}

}  // namespace

std::vector<Monitor> X11Screen::monitors() {
  std::vector<Monitor> found;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return found;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    const char* model = gdk_monitor_get_model(monitor);
    found.push_back({model ? model : "",
                     {area.x * scale, area.y * scale, area.width * scale, area.height * scale},
                     scale,
                     monitor == primary,
                     {work.x * scale, work.y * scale, work.width * scale, work.height * scale}});
  }
  return found;
}

std::optional<PointerState> X11Screen::pointer() {
  Display* display = x_display();
  if (!display) return std::nullopt;
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y,
                     &mask))
    return std::nullopt;
  return PointerState{root_x, root_y, (mask & Button1Mask) != 0, (mask & Button2Mask) != 0,
                      (mask & Button3Mask) != 0};
}

Result<ScreenImage> X11Screen::capture(const ScreenRect& area) {
  Display* display = x_display();
  if (!display) return fail("screen capture needs an X11 display");
  const Window root = DefaultRootWindow(display);
  XWindowAttributes root_size{};
  XGetWindowAttributes(display, root, &root_size);
  if (area.width <= 0 || area.height <= 0 || area.x < 0 || area.y < 0 ||
      area.x + area.width > root_size.width || area.y + area.height > root_size.height)
    return fail("the area lies outside the screen");
  std::unique_ptr<XImage, XImageDeleter> image(
      XGetImage(display, root, area.x, area.y, static_cast<unsigned>(area.width),
                static_cast<unsigned>(area.height), AllPlanes, ZPixmap));
  if (!image) return fail("the X server gave no image of the screen");
  ScreenImage out{area.width, area.height, {}};
  out.rgb.reserve(static_cast<std::size_t>(area.width) * area.height * 3);
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      const unsigned long pixel = XGetPixel(image.get(), x, y);
      out.rgb.push_back(channel(pixel, image->red_mask));
      out.rgb.push_back(channel(pixel, image->green_mask));
      out.rgb.push_back(channel(pixel, image->blue_mask));
    }
  }
  return out;
}

}  // namespace ql::platform
