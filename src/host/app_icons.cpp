/*
 * Decodes the embedded PNG icons and gives them to GTK as the default for windows that set no icon
 * of their own. One that does not decode is logged and left out, and the rest still count.
 */
#include "host/app_icons.hpp"

#include <gtk/gtk.h>

#include "app/assets.hpp"
#include "core/debug_log.hpp"

namespace ql::host {

void install_app_icons() {
  GList* icons = nullptr;
  for (const EmbeddedIcon& icon : embedded_icons()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) break;
    if (gdk_pixbuf_loader_write(loader, icon.png, icon.png_size, nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
        icons = g_list_append(icons, g_object_ref(pixbuf));
    } else {
      // A loader has to be closed before its last reference goes, even after a failed write.
      gdk_pixbuf_loader_close(loader, nullptr);
      debug_log("shell: icon of " + std::to_string(icon.size) + " px does not decode");
    }
    g_object_unref(loader);
  }
  if (icons) gtk_window_set_default_icon_list(icons);
  // GTK holds its own references by now, so the list and ours can go; an empty list is fine here.
  g_list_free_full(icons, g_object_unref);
}

}  // namespace ql::host
