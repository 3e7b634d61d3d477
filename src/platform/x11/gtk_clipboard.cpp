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

Result<void, ImageWriteError> GtkClipboardAccess::write_image(const std::string& encoded) {
  using Stage = ImageWriteError::Stage;
  auto decoded =
      x11::decode_image(reinterpret_cast<const unsigned char*>(encoded.data()), encoded.size());
  if (!decoded) return ImageWriteError{Stage::decode, decoded.error().message};
  x11::PixbufPtr image = std::move(decoded).value();
  if (!gdk_pixbuf_get_has_alpha(image.get()))
    image = adopt(gdk_pixbuf_add_alpha(image.get(), FALSE, 0, 0, 0));
  if (!image) return ImageWriteError{Stage::decode, "the image has no RGBA form"};
  GtkClipboard* target = clipboard();
  if (!target) return ImageWriteError{Stage::write, "no display"};
  gtk_clipboard_set_image(target, image.get());
  gtk_clipboard_store(target);
  return {};
}

}  // namespace ql::platform
