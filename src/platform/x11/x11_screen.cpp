/*
 * Answers where the monitors and the pointer are and copies a rectangle of the screen as RGB
 * bytes. Monitors and pointer are read through GDK's own display connection, while a capture opens
 * a separate XCB connection and closes it on return. The capture checks the area and the pixel
 * format, tries shared memory, and falls back to an image sent over the connection; both ways end
 * in the same BGRX to RGB conversion. Areas are in device pixels of the root window, the unit in
 * which the monitors are reported.
 */
#include "platform/x11/x11_screen.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace ql::platform {
namespace {

// Null when GDK has no display open or runs on another backend such as Wayland, so callers must
// test it before any Xlib call.
Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_display_get_xdisplay(display);
}

#if QUORLIN_TEST_HOOKS
// Test builds: QL_TEST_MONITORS="x,y,w,h;x,y,w,h..." splits the screen into these monitors
// (the first one primary), for end-to-end tests of monitors of different sizes on a virtual
// screen that has one.
std::optional<std::vector<Monitor>> test_monitors() {
  const char* spec = std::getenv("QL_TEST_MONITORS");
  // Unset and empty both mean no split, and monitors() then asks GDK. A set value with no readable
  // item gives an empty list instead, which monitors() returns as it is.
  if (!spec || !*spec) return std::nullopt;
  std::vector<Monitor> found;
  std::stringstream list(spec);
  for (std::string item; std::getline(list, item, ';');) {
    ScreenRect area;
    char comma = 0;
    std::stringstream fields(item);
    // An item that does not yield four numbers is skipped. With "0,0,800,600;800,0,400,600" the
    // first becomes "test 0" and primary, because the list is still empty when it is added, and
    // the second becomes "test 1" at x 800. The work area equals the full area.
    if (fields >> area.x >> comma >> area.y >> comma >> area.width >> comma >> area.height)
      found.push_back({"test " + std::to_string(found.size()), area, 1, found.empty(), area});
  }
  return found;
}
#endif

}  // namespace

std::vector<Monitor> X11Screen::monitors() {
#if QUORLIN_TEST_HOOKS
  if (auto split = test_monitors()) return std::move(*split);
#endif
  std::vector<Monitor> found;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return found;
  // May be null when no primary is set; no monitor is then marked primary.
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    // GDK reports geometry and work area in scaled units, so both are multiplied back to device
    // pixels: a monitor 1920 wide at scale 2 comes out as 3840. Position is scaled like size,
    // which keeps the rectangles usable for capture().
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
  // False means the pointer is on another X screen than this root. The root coordinates are
  // already device pixels and need no scaling; the window-relative pair and the child are required
  // by the call but not used.
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y,
                     &mask))
    return std::nullopt;
  return PointerState{root_x, root_y, (mask & Button1Mask) != 0, (mask & Button2Mask) != 0,
                      (mask & Button3Mask) != 0};
}

// The pixels come over a connection of the capture's own: Xlib's connection belongs to the
// GTK thread, captures run on worker threads, and on XCB a failed request is an error reply
// for that call instead of Xlib's process-wide handler (which would end the program).
namespace {

// Owns one connection for the length of a capture. xcb_connect returns an object even when it
// fails, so ok() asks for the error state, and the destructor may disconnect in either case.
struct XcbConnection {
  explicit XcbConnection(const char* display) : raw(xcb_connect(display, &screen_number)) {}
  ~XcbConnection() { xcb_disconnect(raw); }
  XcbConnection(const XcbConnection&) = delete;
  XcbConnection& operator=(const XcbConnection&) = delete;
  bool ok() const { return raw && !xcb_connection_has_error(raw); }
  xcb_connection_t* raw;
  int screen_number = 0;
};

// XCB allocates replies and errors with malloc, so they must go back through free, not delete.
template <typename T>
struct FreeReply {
  void operator()(T* reply) const { std::free(reply); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeReply<T>>;

// The returned screen lives in the connection's setup data and must not outlive the connection.
// Null when no screen has that index.
xcb_screen_t* screen_of(const XcbConnection& connection) {
  auto it = xcb_setup_roots_iterator(xcb_get_setup(connection.raw));
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it))
    if (i == connection.screen_number) return it.data;
  return nullptr;
}

// Whether the root's pixels are 32-bit words with red, green and blue in the low three bytes
// (B, G, R, X in memory on a little-endian server): the format of every true-colour server.
bool is_bgrx(const XcbConnection& connection, const xcb_screen_t& screen) {
  const xcb_setup_t* setup = xcb_get_setup(connection.raw);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool word = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f))
    if (f.data->depth == screen.root_depth) word = f.data->bits_per_pixel == 32;
  // Depth alone does not settle the layout: depth 24 may be stored in 24 or 32 bits per pixel, and
  // the conversion steps 4 bytes at a time.
  if (!word) return false;
  for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem > 0; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
      // The masks are read from the root window's own visual, since other visuals of the same
      // screen may order the colours differently.
      if (v.data->visual_id != screen.root_visual) continue;
      return v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 &&
             v.data->blue_mask == 0xff;
    }
  }
  return false;
}

// Expects width * height * 4 readable bytes with no gap between rows, which holds at 32 bits per
// pixel. The bytes 10, 20, 30, 0 become 30, 20, 10; the fourth is dropped.
ScreenImage rgb_of_bgrx(const std::uint8_t* bgrx, int width, int height) {
  ScreenImage out{width, height, {}};
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  out.rgb.resize(pixels * 3);
  std::uint8_t* rgb = out.rgb.data();
  for (std::size_t i = 0; i < pixels; ++i, bgrx += 4, rgb += 3) {
    rgb[0] = bgrx[2];
    rgb[1] = bgrx[1];
    rgb[2] = bgrx[0];
  }
  return out;
}

// A System V segment the server writes the image into; removed as soon as both sides hold it.
class SharedSegment {
 public:
  explicit SharedSegment(std::size_t size) {
    id_ = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id_ < 0) return;
    void* at = shmat(id_, nullptr, SHM_RDONLY);
    if (at != reinterpret_cast<void*>(-1)) data_ = static_cast<const std::uint8_t*>(at);
  }
  // Also cleans up after a half-finished constructor: if the segment was created but not mapped,
  // the id is still removed. System V segments outlive the process otherwise.
  ~SharedSegment() {
    if (data_) shmdt(data_);
    if (id_ >= 0) shmctl(id_, IPC_RMID, nullptr);
  }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;
  bool ok() const { return data_ != nullptr; }
  int id() const { return id_; }
  const std::uint8_t* data() const { return data_; }

 private:
  int id_ = -1;
  const std::uint8_t* data_ = nullptr;
};

// Through MIT-SHM: no copy of the pixels through the socket. Nothing when the server does
// not offer it (a remote display) or refuses the segment.
std::optional<ScreenImage> capture_shared(const XcbConnection& connection, xcb_window_t root,
                                          const ScreenRect& area) {
  // This reply belongs to XCB's cache and must not be freed, unlike the replies held in XcbReply.
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection.raw, &xcb_shm_id);
  if (!shm || !shm->present) return std::nullopt;
  SharedSegment segment(static_cast<std::size_t>(area.width) * area.height * 4);
  if (!segment.ok()) return std::nullopt;
  const xcb_shm_seg_t seg = xcb_generate_id(connection.raw);
  XcbReply<xcb_generic_error_t> attach_error(xcb_request_check(
      connection.raw,
      xcb_shm_attach_checked(connection.raw, seg, static_cast<std::uint32_t>(segment.id()), 1)));
  if (attach_error) return std::nullopt;
  xcb_generic_error_t* error = nullptr;
  XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
      connection.raw,
      xcb_shm_get_image(connection.raw, root, static_cast<std::int16_t>(area.x),
                        static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                        static_cast<std::uint16_t>(area.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                        seg, 0),
      &error));
  // Freed without being read: an empty result already sends capture() on to the copying way.
  std::free(error);
  xcb_shm_detach(connection.raw, seg);
  // A detach has no reply to wait for, so it would stay in the output buffer without the flush.
  xcb_flush(connection.raw);
  if (!reply) return std::nullopt;
  return rgb_of_bgrx(segment.data(), area.width, area.height);
}

// Used when shared memory gives nothing, so its failures are the ones the caller gets to see, with
// the server's error code where there is one.
Result<ScreenImage> capture_copied(const XcbConnection& connection, xcb_window_t root,
                                   const ScreenRect& area) {
  xcb_generic_error_t* error = nullptr;
  XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
      connection.raw,
      xcb_get_image(connection.raw, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                    static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y),
                    static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height),
                    ~0u),
      &error));
  if (error) {
    const int code = error->error_code;
    std::free(error);
    return fail("the X server refused the screen image (error " + std::to_string(code) + ")");
  }
  if (!reply) return fail("the X server gave no image of the screen");
  // Checked before converting, which reads this many bytes unconditionally: an area of 100 by 50
  // needs 20000.
  const std::size_t needed = static_cast<std::size_t>(area.width) * area.height * 4;
  if (static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < needed)
    return fail("the screen image is smaller than the area");
  return rgb_of_bgrx(xcb_get_image_data(reply.get()), area.width, area.height);
}

}  // namespace

Result<ScreenImage> X11Screen::capture(const ScreenRect& area) {
  // The display GTK runs on (the environment names it too, but may have changed since).
  GdkDisplay* gdk = gdk_display_get_default();
  // A null name makes XCB fall back to the DISPLAY variable.
  XcbConnection connection(gdk ? gdk_display_get_name(gdk) : nullptr);
  if (!connection.ok()) return fail("screen capture needs an X11 display");
  const xcb_screen_t* screen = screen_of(connection);
  if (!screen) return fail("screen capture needs an X11 display");
  // The server refuses an area that reaches beyond the root, so it is rejected here with a clearer
  // message. Touching the edge is allowed: on a screen 1920 wide, x 1820 with width 100 passes and
  // width 101 does not.
  if (area.width <= 0 || area.height <= 0 || area.x < 0 || area.y < 0 ||
      area.x + area.width > screen->width_in_pixels ||
      area.y + area.height > screen->height_in_pixels)
    return fail("the area lies outside the screen");
  // Must come before both capture ways, as neither looks at the format again.
  if (!is_bgrx(connection, *screen)) return fail("the screen's pixel format is not supported");
  if (auto shared = capture_shared(connection, screen->root, area)) return std::move(*shared);
  return capture_copied(connection, screen->root, area);
}

}  // namespace ql::platform
