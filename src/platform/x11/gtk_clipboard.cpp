#include "platform/x11/gtk_clipboard.hpp"

#include <gtk/gtk.h>

#include "core/gobject_ptr.hpp"
#include "platform/x11/pixbufs.hpp"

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
  QL_TRY_ASSIGN(const x11::PixbufPtr image,
                x11::decode_png(reinterpret_cast<const unsigned char*>(png.data()), png.size()));
  gtk_clipboard_set_image(target, image.get());
  gtk_clipboard_store(target);
  return {};
}

std::optional<std::string> PrimarySelection::read_selected_text() {
  auto primary = display_clipboard(GDK_SELECTION_PRIMARY);
  if (!primary) return std::nullopt;
  return wait_for_text(primary.value());
}

}  // namespace ql::platform
