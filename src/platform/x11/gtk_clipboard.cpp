#include "platform/x11/gtk_clipboard.hpp"

#include <gtk/gtk.h>

#include "core/gobject_ptr.hpp"

namespace ql::platform {
namespace {

std::optional<std::string> wait_for_text(GtkClipboard* clipboard) {
  if (!clipboard) return std::nullopt;
  GCharPtr text(gtk_clipboard_wait_for_text(clipboard));
  if (!text) return std::nullopt;
  return std::string(text.get());
}

Result<GtkClipboard*> display_clipboard(GdkAtom selection) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("no display");
  return gtk_clipboard_get_for_display(display, selection);
}

}  // namespace

GtkClipboardAccess::~GtkClipboardAccess() {
  if (clipboard_) g_signal_handlers_disconnect_by_data(clipboard_, this);
}

GtkClipboard* GtkClipboardAccess::clipboard() {
  if (clipboard_) return clipboard_;
  auto found = display_clipboard(GDK_SELECTION_CLIPBOARD);
  if (!found) return nullptr;
  clipboard_ = found.value();
  g_signal_connect(clipboard_, "owner-change", G_CALLBACK(&GtkClipboardAccess::on_owner_change),
                   this);
  return clipboard_;
}

void GtkClipboardAccess::on_owner_change(GtkClipboard*, void*, void* self) {
  ++static_cast<GtkClipboardAccess*>(self)->changes_;
}

std::optional<std::string> GtkClipboardAccess::read_text() {
  return wait_for_text(clipboard());
}

Result<void> GtkClipboardAccess::write_text(const std::string& text) {
  GtkClipboard* target = clipboard();
  if (!target) return fail("no display");
  gtk_clipboard_set_text(target, text.data(), static_cast<gint>(text.size()));
  gtk_clipboard_store(target);
  return {};
}

Result<void> GtkClipboardAccess::write_png(const std::string& png) {
  GtkClipboard* target = clipboard();
  if (!target) return fail("no display");
  auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return fail("no PNG decoder");
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), &error);
  GErrorPtr write_error(error);
  error = nullptr;
  // Closed in any case: a loader left open complains when it goes.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
  GErrorPtr close_error(error);
  if (!written || !closed) {
    const GError* reason = write_error ? write_error.get() : close_error.get();
    return fail(reason ? reason->message : "the image does not decode");
  }
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!image) return fail("the image does not decode");
  gtk_clipboard_set_image(target, image);
  gtk_clipboard_store(target);
  return {};
}

std::optional<std::string> PrimarySelection::read_selected_text() {
  auto primary = display_clipboard(GDK_SELECTION_PRIMARY);
  if (!primary) return std::nullopt;
  return wait_for_text(primary.value());
}

}  // namespace ql::platform
