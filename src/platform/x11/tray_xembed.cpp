#include "platform/x11/tray_xembed.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <exception>

#include "core/debug_log.hpp"

// GtkStatusIcon is deprecated in GTK 3, yet it is the one XEmbed tray client GTK has.
#define QL_STATUS_ICON(call)             \
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS call; \
  G_GNUC_END_IGNORE_DEPRECATIONS

namespace ql::platform {
namespace {

TrayButton button_of(guint button) {
  switch (button) {
    case GDK_BUTTON_PRIMARY:
      return TrayButton::left;
    case GDK_BUTTON_SECONDARY:
      return TrayButton::right;
    default:
      return TrayButton::middle;
  }
}

}  // namespace

bool xembed_tray_manager_running() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(xdisplay));
  return XGetSelectionOwner(xdisplay, XInternAtom(xdisplay, selection.c_str(), False)) != None;
}

XembedTrayIcon::XembedTrayIcon(GdkPixbuf* image, const std::string& tooltip, bool visible,
                               ClickHandler on_click)
    : on_click_(std::move(on_click)) {
  QL_STATUS_ICON(icon_ =
                     adopt(image ? gtk_status_icon_new_from_pixbuf(image) : gtk_status_icon_new()))
  QL_STATUS_ICON(gtk_status_icon_set_tooltip_text(icon_.get(), tooltip.c_str()))
  // The icon's own window must never carry the main window's title: a second start finds
  // the running instance by that title.
  QL_STATUS_ICON(gtk_status_icon_set_title(icon_.get(), "Quorlin tray icon"))
  QL_STATUS_ICON(gtk_status_icon_set_visible(icon_.get(), visible))
  g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(&XembedTrayIcon::on_button), this);
  g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(&XembedTrayIcon::on_button),
                   this);
  g_signal_connect(icon_.get(), "notify::embedded",
                   G_CALLBACK(&XembedTrayIcon::on_embedded_changed), this);
}

XembedTrayIcon::~XembedTrayIcon() {
  g_signal_handlers_disconnect_by_data(icon_.get(), this);
  QL_STATUS_ICON(gtk_status_icon_set_visible(icon_.get(), FALSE))
}

void XembedTrayIcon::set_visible(bool visible) {
  QL_STATUS_ICON(gtk_status_icon_set_visible(icon_.get(), visible))
}

bool XembedTrayIcon::embedded() const {
  gboolean embedded = FALSE;
  QL_STATUS_ICON(embedded = gtk_status_icon_is_embedded(icon_.get()))
  return embedded;
}

// Only single presses and releases: the extra press GDK adds for a double click is no click.
int XembedTrayIcon::on_button(GtkStatusIcon*, GdkEventButton* event, void* self) {
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
  auto* icon = static_cast<XembedTrayIcon*>(self);
  const int scale = event->window ? gdk_window_get_scale_factor(event->window) : 1;
  TrayClick click;
  click.button = button_of(event->button);
  click.released = event->type == GDK_BUTTON_RELEASE;
  click.x = static_cast<int>(event->x_root * scale);
  click.y = static_cast<int>(event->y_root * scale);
  if (!icon->on_click_) return TRUE;
  try {
    icon->on_click_(click);
  } catch (const std::exception& e) {
    debug_log(std::string("tray: click handler failed: ") + e.what());
  } catch (...) {
    debug_log("tray: click handler failed");
  }
  // Handled here: GTK's own activate and popup-menu signals would be a second reaction.
  return TRUE;
}

void XembedTrayIcon::on_embedded_changed(GtkStatusIcon*, void*, void* self) {
  if (static_cast<XembedTrayIcon*>(self)->embedded())
    debug_log("tray: docked in the X system tray");
}

}  // namespace ql::platform
