/* A drag source for end-to-end tests: a small window at the given place that offers the
 * given files, in their order, as text/uri-list when the test drags from it (XDND, through
 * GTK). It prints "ready" once mapped and "sent <uris>" when a drop target fetched the data. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static char** uris;

static void on_data_get(GtkWidget* w, GdkDragContext* ctx, GtkSelectionData* data, guint info,
                        guint time, gpointer user) {
  (void)w, (void)ctx, (void)info, (void)time, (void)user;
  gtk_selection_data_set_uris(data, uris);
  gchar* list = g_strjoinv(" ", uris);
  printf("sent %s\n", list);
  g_free(list);
  fflush(stdout);
}

static gboolean on_map(GtkWidget* w, GdkEvent* e, gpointer user) {
  (void)w, (void)e, (void)user;
  printf("ready\n");
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) {
    fprintf(stderr, "usage: ql-drag-source FILE... X Y\n");
    return 2;
  }
  const int files = argc - 3;
  uris = g_new0(char*, files + 1);
  for (int i = 0; i < files; ++i) {
    uris[i] = g_filename_to_uri(argv[1 + i], NULL, NULL);
    if (!uris[i]) return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "ql-drag-source");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[argc - 2]), atoi(argv[argc - 1]));
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkTargetEntry target = {"text/uri-list", 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
