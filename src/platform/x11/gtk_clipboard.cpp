#include "platform/x11/gtk_clipboard.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "core/gobject_ptr.hpp"
#include "platform/x11/pixbufs.hpp"

namespace ql::platform {
namespace {

// One text request in flight. GTK calls back in the end even for a silent owner (it gives
// up by itself, far later than a page may wait), so its callback frees the request; the
// bound only answers early.
struct TextRequest {
  ClipboardTextReceiver receive;
  guint bound = 0;

  void answer(Result<std::string, ClipboardReadError> text) {
    if (!receive) return;
    ClipboardTextReceiver once = std::exchange(receive, nullptr);
    once(std::move(text));
  }

  static gboolean on_bound(gpointer self) {
    auto* request = static_cast<TextRequest*>(self);
    request->bound = 0;
    request->answer(ClipboardReadError::no_answer);
    return G_SOURCE_REMOVE;
  }

  static void on_text(GtkClipboard*, const gchar* text, gpointer self) {
    std::unique_ptr<TextRequest> request(static_cast<TextRequest*>(self));
    if (request->bound) g_source_remove(request->bound);
    if (text) {
      request->answer(std::string(text));
    } else {
      request->answer(ClipboardReadError::no_text);
    }
  }
};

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

void GtkClipboardAccess::request_text(ClipboardTextReceiver receive) {
  GtkClipboard* source = clipboard();
  if (!source) {
    receive(ClipboardReadError::no_display);
    return;
  }
  // Owned by GTK's callback from here on.
  auto* request = new TextRequest{std::move(receive)};
  // Armed first: with the program as the owner, GTK answers inside the request.
  request->bound = g_timeout_add(kClipboardAnswerBoundMs, &TextRequest::on_bound, request);
  gtk_clipboard_request_text(source, &TextRequest::on_text, request);
}

Result<void> GtkClipboardAccess::write_text(const std::string& text) {
  GtkClipboard* target = clipboard();
  if (!target) return fail("no display");
  gtk_clipboard_set_text(target, text.data(), static_cast<gint>(text.size()));
  // GTK marks every text form already; said here beside the image's narrower choice.
  gtk_clipboard_set_can_store(target, nullptr, 0);
  return {};
}

Result<void, ImageWriteError> GtkClipboardAccess::write_image(const std::string& encoded) {
  using Stage = ImageWriteError::Stage;
  auto decoded = x11::decode_image(reinterpret_cast<const unsigned char*>(encoded.data()),
                                   encoded.size(), kMaxClipboardImagePixels);
  if (!decoded) return ImageWriteError{Stage::decode, decoded.error().message};
  x11::PixbufPtr image = std::move(decoded).value();
  if (!gdk_pixbuf_get_has_alpha(image.get()))
    image = adopt(gdk_pixbuf_add_alpha(image.get(), FALSE, 0, 0, 0));
  if (!image) return ImageWriteError{Stage::decode, "the image has no RGBA form"};
  GtkClipboard* target = clipboard();
  if (!target) return ImageWriteError{Stage::write, "no display"};
  gtk_clipboard_set_image(target, image.get());
  // PNG keeps every pixel; encoding the image in each of GTK's formats would slow the quit.
  static const GtkTargetEntry kStoredImage[] = {{const_cast<gchar*>("image/png"), 0, 0}};
  gtk_clipboard_set_can_store(target, kStoredImage, 1);
  return {};
}

}  // namespace ql::platform
