#include "platform/x11/x11_window_system.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "core/debug_log.hpp"
#include "core/gobject_ptr.hpp"
#include "platform/x11/instance_window.hpp"
#include "platform/x11/pixbufs.hpp"

namespace ql::platform {
namespace {

// Filters the activate message addressed to the main window out of GDK's event stream.
class ActivationFilter final : public ActivationListener {
 public:
  ActivationFilter(GdkWindow* window, std::function<void()> on_request)
      : window_(share(window)), on_request_(std::move(on_request)) {
    atom_ = gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window), kActivateAtom);
    gdk_window_add_filter(window_.get(), &ActivationFilter::on_x_event, this);
  }
  ~ActivationFilter() override {
    gdk_window_remove_filter(window_.get(), &ActivationFilter::on_x_event, this);
  }
  ActivationFilter(const ActivationFilter&) = delete;
  ActivationFilter& operator=(const ActivationFilter&) = delete;

 private:
  static GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    auto* filter = static_cast<ActivationFilter*>(self);
    auto* event = static_cast<XEvent*>(xevent);
    if (event->type != ClientMessage || event->xclient.message_type != filter->atom_)
      return GDK_FILTER_CONTINUE;
    if (filter->on_request_) filter->on_request_();
    return GDK_FILTER_REMOVE;
  }

  // Held, so that removing the filter is safe even after the window was destroyed (which
  // drops its filters).
  GObjectPtr<GdkWindow> window_;
  std::function<void()> on_request_;
  Atom atom_ = None;
};

// GDK leaves _NET_WM_PID out where it believes it runs in a Flatpak sandbox (a stray
// /.flatpak-info is enough), so the window carries its process id in a property of our own.
void mark_instance_window(GdkWindow* window) {
  const long pid = ::getpid();  // Xlib takes 32-bit items as longs
  XChangeProperty(
      GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window),
      gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window), kInstancePidAtom),
      XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
}

}  // namespace

void X11WindowSystem::set_default_icons(const std::vector<IconImage>& icons) {
  std::vector<x11::PixbufPtr> images;
  GList* list = nullptr;  // borrows the images
  for (const IconImage& icon : icons) {
    auto image = x11::decode_png(icon.png, icon.png_size);
    if (!image) {
      debug_log("shell: icon of " + std::to_string(icon.size) + " px does not decode");
      continue;
    }
    list = g_list_append(list, image.value().get());
    images.push_back(std::move(image).value());
  }
  if (list) gtk_window_set_default_icon_list(list);
  g_list_free(list);
}

void X11WindowSystem::present(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  const guint32 now = gdk_window && GDK_IS_X11_WINDOW(gdk_window)
                          ? gdk_x11_get_server_time(gdk_window)
                          : GDK_CURRENT_TIME;
  gtk_window_present_with_time(window, now);
}

bool X11WindowSystem::bring_running_instance_to_front(const std::string& main_window_title) {
  return bring_window_to_front_by_title(main_window_title);
}

std::unique_ptr<ActivationListener> X11WindowSystem::listen_for_activation(
    GtkWindow* main_window, std::function<void()> on_request) {
  // Realised already, so the window can be found and activated by title even while hidden.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(main_window));
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return nullptr;
  mark_instance_window(gdk_window);
  return std::make_unique<ActivationFilter>(gdk_window, std::move(on_request));
}

void X11WindowSystem::show_start_message(const std::string& title, const std::string& headline,
                                         const std::string& detail) {
  if (!gtk_init_check(nullptr, nullptr)) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_NONE, "%s", headline.c_str());
  // In the pages' language, not the toolkit's stock "Close".
  gtk_dialog_add_button(GTK_DIALOG(dialog), "关闭", GTK_RESPONSE_CLOSE);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // The window goes from the screen before the process ends.
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace ql::platform
