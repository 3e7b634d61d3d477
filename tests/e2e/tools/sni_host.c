/* A minimal StatusNotifier watcher and host for tests. It owns the watcher name on the
 * session bus, accepts items, reports each one with its properties as a JSON line on stdout,
 * and calls the item's methods on commands read from stdin:
 *   activate X Y | context X Y | secondary X Y | quit
 * Arguments: PNG files the item's pixmaps are compared with, pixel by pixel. */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

/* Serves a tray watcher on the session bus and turns what happens there into JSON lines. main
   registers the object and asks for the name, then callbacks on one GLib main loop do the rest. A
   registration passes through on_watcher_call to register_item, which stores the item in file
   statics and asks for its properties; on_properties prints them when they arrive. A stdin line
   passes through on_command to the stored item, and on_call_reply prints the outcome. As the
   callbacks take turns on one loop, the statics need no lock. */
static const char watcher_xml[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

static GDBusConnection *bus;
static GMainLoop *loop;
/* NULL when no PNG was named; otherwise it points into argv, whose closing NULL ends the list. */
static char **expected_pngs;
/* The item registered last, as copies owned here. They are NULL until the first registration;
   until then commands are refused and the item list is empty. */
static char *item_bus, *item_path, *item_service;

static void json_string(GString *out, const char *text) {
  g_string_append_c(out, '"');
  for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
    if (*p == '"' || *p == '\\')
      g_string_append_printf(out, "\\%c", *p);
    else if (*p < 0x20)
      g_string_append_printf(out, "\\u%04x", *p);
    else
      g_string_append_c(out, (char)*p);
  }
  g_string_append_c(out, '"');
}

/* Takes ownership of line and frees it, so callers must not touch it afterwards. The flush matters
   because stdout to a pipe is block-buffered and a waiting test would not see the line. */
static void emit(GString *line) {
  fputs(line->str, stdout);
  fputc('\n', stdout);
  fflush(stdout);
  g_string_free(line, TRUE);
}

/* Prints an event with at most one string field, which a NULL key leaves out. The key is written
   without escaping, so it must be a plain name; event and value are escaped. */
static void emit_simple(const char *event, const char *key, const char *value) {
  GString *line = g_string_new("{\"event\":");
  json_string(line, event);
  if (key) {
    g_string_append_printf(line, ",\"%s\":", key);
    json_string(line, value);
  }
  g_string_append_c(line, '}');
  emit(line);
}

/* Counts the expected PNGs that a pixmap of the same size reproduces exactly (A, R, G, B). */
static int matching_pixmaps(GVariant *pixmaps, GString *sizes) {
  int matches = 0;
  GVariantIter iter;
  gint32 w, h;
  GVariant *bytes;
  g_variant_iter_init(&iter, pixmaps);
  while (g_variant_iter_next(&iter, "(ii@ay)", &w, &h, &bytes)) {
    gsize len = 0;
    /* The pointer leads into bytes and is valid only until the unref at the end of this round. */
    const guchar *argb = g_variant_get_fixed_array(bytes, &len, 1);
    /* The caller passes sizes holding "[", so a length above 1 means an entry is already there and
       a comma is due. The caller also adds the closing bracket. */
    g_string_append_printf(sizes, "%s{\"w\":%d,\"h\":%d,\"bytes\":%" G_GSIZE_FORMAT "}",
                           sizes->len > 1 ? "," : "", w, h, len);
    /* Each pixmap is tried against each file, so a file that two pixmaps reproduce counts twice. A
       file that cannot be loaded is skipped. */
    for (char **png = expected_pngs; png && *png; ++png) {
      GdkPixbuf *image = gdk_pixbuf_new_from_file(*png, NULL);
      if (!image) continue;
      int iw = gdk_pixbuf_get_width(image), ih = gdk_pixbuf_get_height(image);
      int channels = gdk_pixbuf_get_n_channels(image), stride = gdk_pixbuf_get_rowstride(image);
      gboolean alpha = gdk_pixbuf_get_has_alpha(image);
      const guchar *pixels = gdk_pixbuf_read_pixels(image);
      /* The length test must come before the loops, as it keeps their reads inside the array: a 22
         by 22 pixmap must have 1936 bytes. */
      gboolean same = iw == w && ih == h && len == (gsize)w * (gsize)h * 4;
      for (int y = 0; same && y < ih; ++y)
        for (int x = 0; same && x < iw; ++x) {
          /* Pixbuf rows may be padded, so they are stepped by stride, while the pixmap's rows are
             packed: at width 22, pixel x=1, y=2 starts at byte (2*22+1)*4 = 180. The pixbuf holds
             R, G, B and perhaps A; without alpha it counts as opaque, 255. */
          const guchar *rgba = pixels + y * stride + x * channels;
          const guchar *out = argb + ((gsize)y * (gsize)w + (gsize)x) * 4;
          same = out[0] == (alpha ? rgba[3] : 255) && out[1] == rgba[0] && out[2] == rgba[1] &&
                 out[3] == rgba[2];
        }
      if (same) ++matches;
      g_object_unref(image);
    }
    g_variant_unref(bytes);
  }
  return matches;
}

/* Receives the GetAll reply that register_item asked for and prints the "registered" line, or
   "properties-failed" when the call failed or timed out. Each property is written according to its
   D-Bus type, not its name. */
static void on_properties(GObject *source, GAsyncResult *result, gpointer data) {
  (void)data;
  GError *error = NULL;
  GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    emit_simple("properties-failed", "error", error->message);
    g_error_free(error);
    return;
  }
  GString *line = g_string_new("{\"event\":\"registered\",\"service\":");
  json_string(line, item_service);
  g_string_append(line, ",\"bus\":");
  json_string(line, item_bus);
  g_string_append(line, ",\"path\":");
  json_string(line, item_path);
  g_string_append(line, ",\"props\":{");
  GVariant *props = g_variant_get_child_value(reply, 0);
  GVariantIter iter;
  const char *name;
  GVariant *value;
  gboolean first = TRUE;
  g_variant_iter_init(&iter, props);
  /* The name is borrowed from props, which must outlive the loop; value is a new reference,
     released at the end of each round. */
  while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
    if (!first) g_string_append_c(line, ',');
    first = FALSE;
    json_string(line, name);
    g_string_append_c(line, ':');
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
      json_string(line, g_variant_get_string(value, NULL));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
      g_string_append(line, g_variant_get_boolean(value) ? "true" : "false");
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
      g_string_append_printf(line, "%d", g_variant_get_int32(value));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE("a(iiay)"))) {
      GString *sizes = g_string_new("[");
      int matches = matching_pixmaps(value, sizes);
      /* The format closes the array that matching_pixmaps filled, giving for example
         {"pixmaps":[{"w":22,"h":22,"bytes":1936}],"matchingPngs":1}. */
      g_string_append_printf(line, "{\"pixmaps\":%s],\"matchingPngs\":%d}", sizes->str, matches);
      g_string_free(sizes, TRUE);
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE("(sa(iiay)ss)"))) {
      const char *icon, *title, *text;
      /* The NULL skips the pixmap array. The strings point into value, so they are written out
         before it is released. */
      g_variant_get(value, "(&s@a(iiay)&s&s)", &icon, NULL, &title, &text);
      g_string_append(line, "{\"title\":");
      json_string(line, title);
      g_string_append(line, ",\"text\":");
      json_string(line, text);
      g_string_append_c(line, '}');
    } else {
      /* Other types appear as GVariant text inside a JSON string, with type marks, such as "uint32
         5". */
      char *printed = g_variant_print(value, TRUE);
      json_string(line, printed);
      g_free(printed);
    }
    g_variant_unref(value);
  }
  g_string_append(line, "}}");
  g_variant_unref(props);
  g_variant_unref(reply);
  emit(line);
}

static void on_item_vanished(GDBusConnection *connection, const char *name, gpointer data) {
  (void)connection;
  (void)data;
  emit_simple("unregistered", "bus", name);
}

/* Makes the item the current one in place of any earlier one, then watches it, announces it and
   asks for its properties. Sender ":1.42" with service "/Item" gives bus ":1.42" and path "/Item";
   service "org.example.Item" gives that bus name and the default path. */
static void register_item(const char *sender, const char *service) {
  g_free(item_bus);
  g_free(item_path);
  g_free(item_service);
  item_service = g_strdup(service);
  /* An item may name itself by bus name or by object path (then it is the sender). */
  if (service[0] == '/') {
    item_bus = g_strdup(sender);
    item_path = g_strdup(service);
  } else {
    item_bus = g_strdup(service);
    item_path = g_strdup("/StatusNotifierItem");
  }
  /* GLib also calls the vanished handler when the name has no owner at the start, so
     "unregistered" can come without the item ever having run. */
  g_bus_watch_name_on_connection(bus, item_bus, G_BUS_NAME_WATCHER_FLAGS_NONE, NULL,
                                 on_item_vanished, NULL, NULL);
  g_dbus_connection_emit_signal(bus, NULL, "/StatusNotifierWatcher",
                                "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                g_variant_new("(s)", service), NULL);
  /* The call does not block the loop; on_properties gets the reply, or an error after at most 5000
     ms. */
  g_dbus_connection_call(bus, item_bus, item_path, "org.freedesktop.DBus.Properties", "GetAll",
                         g_variant_new("(s)", "org.kde.StatusNotifierItem"), NULL,
                         G_DBUS_CALL_FLAGS_NONE, 5000, NULL, on_properties, NULL);
}

static void on_watcher_call(GDBusConnection *connection, const char *sender, const char *path,
                            const char *interface, const char *method, GVariant *parameters,
                            GDBusMethodInvocation *invocation, gpointer data) {
  (void)connection;
  (void)path;
  (void)interface;
  (void)data;
  if (strcmp(method, "RegisterStatusNotifierItem") == 0) {
    const char *service;
    g_variant_get(parameters, "(&s)", &service);
    /* Answering first puts the reply on the connection ahead of the signal and the GetAll call
       that register_item sends. */
    g_dbus_method_invocation_return_value(invocation, NULL);
    register_item(sender, service);
    return;
  }
  /* A host registration needs no more than an empty reply, since IsStatusNotifierHostRegistered is
     always true here. */
  g_dbus_method_invocation_return_value(invocation, NULL);
}

static GVariant *on_watcher_property(GDBusConnection *connection, const char *sender,
                                     const char *path, const char *interface, const char *name,
                                     GError **error, gpointer data) {
  (void)connection;
  (void)sender;
  (void)path;
  (void)interface;
  (void)error;
  (void)data;
  if (strcmp(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (strcmp(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  const char *items[] = {item_service, NULL};
  /* Before the first registration this is an empty array, not an error; later it holds the service
     string just as the item gave it. */
  return g_variant_new_strv(item_service ? items : NULL, item_service ? 1 : 0);
}

/* Owns data, the copy of the method name made in on_command, and frees it after printing. */
static void on_call_reply(GObject *source, GAsyncResult *result, gpointer data) {
  char *method = data;
  GError *error = NULL;
  GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  GString *line = g_string_new("{\"event\":\"reply\",\"method\":");
  json_string(line, method);
  g_string_append_printf(line, ",\"ok\":%s", reply ? "true" : "false");
  if (error) {
    g_string_append(line, ",\"error\":");
    json_string(line, error->message);
    g_error_free(error);
  }
  g_string_append_c(line, '}');
  emit(line);
  if (reply) g_variant_unref(reply);
  g_free(method);
}

static gboolean on_command(GIOChannel *channel, GIOCondition condition, gpointer data) {
  (void)condition;
  (void)data;
  char *text = NULL;
  gsize length = 0;
  GIOStatus status = g_io_channel_read_line(channel, &text, &length, NULL, NULL);
  /* The end of stdin stops the program, so it does not outlive a test that closes the pipe. */
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
  }
  char word[32] = "";
  int x = 0, y = 0;
  /* Missing numbers stay 0, so "activate" alone means 0, 0. A blank line yields no word and is
     ignored. The width 31 leaves room for the closing zero in word. */
  if (text && sscanf(text, "%31s %d %d", word, &x, &y) >= 1) {
    const char *method = strcmp(word, "activate") == 0    ? "Activate"
                         : strcmp(word, "context") == 0   ? "ContextMenu"
                         : strcmp(word, "secondary") == 0 ? "SecondaryActivate"
                                                          : NULL;
    /* Must be tested before the refusal below, because "quit" has no method either. */
    if (strcmp(word, "quit") == 0) {
      g_main_loop_quit(loop);
    } else if (!method || !item_bus) {
      emit_simple("command-refused", "command", word);
    } else {
      /* The name is copied because on_call_reply frees it. */
      g_dbus_connection_call(bus, item_bus, item_path, "org.kde.StatusNotifierItem", method,
                             g_variant_new("(ii)", x, y), NULL, G_DBUS_CALL_FLAGS_NONE, 5000,
                             NULL, on_call_reply, g_strdup(method));
    }
  }
  g_free(text);
  return G_SOURCE_CONTINUE;
}

static void on_name_acquired(GDBusConnection *connection, const char *name, gpointer data) {
  (void)connection;
  (void)data;
  emit_simple("ready", "name", name);
}

/* Without queueing, a name that someone else holds is reported here at once instead of being
   waited for. The exit code is still 0, so the printed line is what tells a test. */
static void on_name_lost(GDBusConnection *connection, const char *name, gpointer data) {
  (void)connection;
  (void)data;
  emit_simple("name-lost", "name", name);
  g_main_loop_quit(loop);
}

int main(int argc, char **argv) {
  expected_pngs = argc > 1 ? argv + 1 : NULL;
  GError *error = NULL;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) {
    fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(watcher_xml, NULL);
  static const GDBusInterfaceVTable vtable = {on_watcher_call, on_watcher_property, NULL, {0}};
  /* The object is registered before the name is requested, so a client that sees the name appear
     finds the object in place. */
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                    NULL, NULL, NULL);
  loop = g_main_loop_new(NULL, FALSE);
  GIOChannel *input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, on_command, NULL);
  g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher",
                               G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
                               on_name_lost, NULL, NULL);
  g_main_loop_run(loop);
  return 0;
}
