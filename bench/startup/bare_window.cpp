// The yardstick for the start-up benchmark: one 980x640 window holding one web view that shows
// one small page, and nothing else. SIGTERM ends the loop so it stops the same way the program
// under test does.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kTitle = "bare window";
constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body><h1>Bare window</h1><p>One web view, one page.</p></body></html>";

gboolean quit_loop(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), 980, 640);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, nullptr);

  g_unix_signal_add(SIGTERM, quit_loop, nullptr);
  g_unix_signal_add(SIGINT, quit_loop, nullptr);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
