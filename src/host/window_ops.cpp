/*
 * Carries out the operations a page asks for on its own window. run_window_op checks the name
 * against the permission set and the table in ops(), then calls the entry with an OpContext, and
 * the entry answers through the reply before it returns. Positions and sizes go out in physical
 * pixels, GTK's units times the scale factor. Those that come in pass through read_pair, which
 * brings them to GTK's units first.
 */
#include "host/window_ops.hpp"

#include <cmath>
#include <map>

#include "app/config.hpp"
#include "host/web_host.hpp"

namespace ql::host {
namespace {

// Holds references into run_window_op's arguments, so it is good for the length of that call; an
// operation that answered later would have to copy the reply.
struct OpContext {
  WebHost& host;
  PageWindow& page;
  GtkWindow* window;
  const json& args;
  const OpReply& reply;
};

using Op = void (*)(OpContext&);

int scale_of(GtkWindow* window) {
  return gtk_widget_get_scale_factor(GTK_WIDGET(window));
}

// Without a value the page receives JSON null as a plain success.
void ok(OpContext& c, const json& value = nullptr) {
  c.reply(true, to_page_json(value));
}

json position_json(GtkWindow* window) {
  int x = 0, y = 0;
  gtk_window_get_position(window, &x, &y);
  // At scale 2, GTK's 100, 50 is reported as 200, 100. The outer and the inner position both come
  // from here.
  const int scale = scale_of(window);
  return {{"x", x * scale}, {"y", y * scale}};
}

json size_json(GtkWindow* window) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  const int scale = scale_of(window);
  return {{"width", width * scale}, {"height", height * scale}};
}

json monitor_json(GdkMonitor* monitor) {
  // GDK may know no such monitor, for instance when none is marked primary; the page then gets
  // null.
  if (!monitor) return nullptr;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // The monitor's own scale, not that of the asking window, since the two can differ.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? model : ""},
          {"position", {{"x", area.x * scale}, {"y", area.y * scale}}},
          {"size", {{"width", area.width * scale}, {"height", area.height * scale}}},
          {"scaleFactor", scale}};
}

GdkWindowState window_state(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // Before the window is realized it has no GdkWindow; the empty state then reads as neither
  // minimized nor fullscreen.
  return gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState{};
}

// {"type": "Logical"|"Physical", ...}: logical values are used as GTK's own units.
bool read_pair(const json& value, const char* a, const char* b, int scale, int& out_a, int& out_b) {
  // On failure the outputs stay untouched, so callers have to look at the result before using
  // them.
  if (!value.is_object() || !value.contains(a) || !value.contains(b) || !value[a].is_number() ||
      !value[b].is_number())
    return false;
  double va = value[a].get<double>(), vb = value[b].get<double>();
  // A pair without a type counts as logical.
  if (value.value("type", "Logical") == "Physical") {
    va /= scale;
    vb /= scale;
  }
  // Checked before the conversion, because lround has no defined result for a value that does not
  // fit. The bound also leaves room for setPosition to multiply by the scale within an int.
  if (!std::isfinite(va) || !std::isfinite(vb) || std::fabs(va) > 1e6 || std::fabs(vb) > 1e6)
    return false;
  // Rounds halves away from zero: a physical 301 at scale 2 is 150.5 and becomes 151.
  out_a = static_cast<int>(std::lround(va));
  out_b = static_cast<int>(std::lround(vb));
  return true;
}

void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

const std::map<std::string, Op, std::less<>>& ops() {
  // Built once, on the first call. The entries are plain function pointers, so the lambdas cannot
  // capture and get what they need from OpContext. A new entry here is still refused until
  // window_op_permitted grants its name.
  static const std::map<std::string, Op, std::less<>> table = {
      {"outerPosition", [](OpContext& c) { ok(c, position_json(c.window)); }},
      {"innerPosition", [](OpContext& c) { ok(c, position_json(c.window)); }},
      {"innerSize", [](OpContext& c) { ok(c, size_json(c.window)); }},
      {"outerSize", [](OpContext& c) { ok(c, size_json(c.window)); }},
      {"scaleFactor", [](OpContext& c) { ok(c, scale_of(c.window)); }},
      {"isVisible", [](OpContext& c) { ok(c, c.page.is_visible()); }},
      {"isFocused", [](OpContext& c) { ok(c, static_cast<bool>(gtk_window_is_active(c.window))); }},
      {"isMaximized",
       [](OpContext& c) { ok(c, static_cast<bool>(gtk_window_is_maximized(c.window))); }},
      {"isMinimized",
       [](OpContext& c) { ok(c, (window_state(c.window) & GDK_WINDOW_STATE_ICONIFIED) != 0); }},
      {"isFullscreen",
       [](OpContext& c) { ok(c, (window_state(c.window) & GDK_WINDOW_STATE_FULLSCREEN) != 0); }},
      {"isDecorated",
       [](OpContext& c) { ok(c, static_cast<bool>(gtk_window_get_decorated(c.window))); }},
      {"isResizable", [](OpContext& c) { ok(c, c.page.spec().resizable); }},
      {"isMaximizable", [](OpContext& c) { ok(c, c.page.spec().resizable); }},
      {"isMinimizable", [](OpContext& c) { ok(c, true); }},
      {"isClosable", [](OpContext& c) { ok(c, true); }},
      {"title",
       [](OpContext& c) {
         const char* title = gtk_window_get_title(c.window);
         ok(c, title ? title : "");
       }},
      {"theme", [](OpContext& c) { ok(c, "light"); }},
      {"currentMonitor",
       [](OpContext& c) {
         // Null until the window is realized, and the answer is then JSON null.
         GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(c.window));
         ok(c, w ? monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(w), w))
                 : json(nullptr));
       }},
      {"primaryMonitor",
       [](OpContext& c) {
         ok(c, monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default())));
       }},
      {"availableMonitors",
       [](OpContext& c) {
         GdkDisplay* display = gdk_display_get_default();
         json list = json::array();
         for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
           list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
         ok(c, list);
       }},
      {"cursorPosition",
       [](OpContext& c) {
         GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
         int x = 0, y = 0;
         gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
         // Scaled like outerPosition, so a page can compare the pointer with its window's place.
         const int scale = scale_of(c.window);
         ok(c, json{{"x", x * scale}, {"y", y * scale}});
       }},
      {"internalToggleMaximize",
       [](OpContext& c) {
         // A window of fixed size is left as it is, and the page still gets a success.
         if (c.page.spec().resizable) toggle_maximize(c.window);
         ok(c);
       }},
      {"webviews",
       [](OpContext& c) {
         ok(c, json::array({{{"label", c.page.label()}}}));
       }},
      {"webviewPosition",
       [](OpContext& c) {
         // The view is reported as filling the window: at its origin here, and with the window's
         // own size in webviewSize.
         ok(c, json{{"x", 0}, {"y", 0}});
       }},
      {"webviewSize", [](OpContext& c) { ok(c, size_json(c.window)); }},
      {"toggleDevtools",
       [](OpContext& c) {
         webkit_web_inspector_show(webkit_web_view_get_inspector(c.page.view()));
         ok(c);
       }},
      {"listen", [](OpContext& c) { ok(c); }},
      {"unlisten", [](OpContext& c) { ok(c); }},
      {"emit",
       [](OpContext& c) {
         // Goes to the sending window too, since emit_all leaves none out. A missing payload is
         // sent as null.
         c.host.emit_all(c.args.value("event", ""), c.args.value("payload", json()));
         ok(c);
       }},
      {"emitTo",
       [](OpContext& c) {
         // A target without a window drops the event, and the sender is still told ok.
         c.host.emit_to(c.args.value("target", ""), c.args.value("event", ""),
                        c.args.value("payload", json()));
         ok(c);
       }},
      {"close",
       [](OpContext& c) {
         // Answered first, while the page is certainly still there to hear it.
         ok(c);
         gtk_window_close(c.window);  // through delete-event, so the window policy applies
       }},
      {"hide",
       [](OpContext& c) {
         c.page.hide();
         ok(c);
       }},
      {"show",
       [](OpContext& c) {
         c.page.show();
         ok(c);
       }},
      {"setFocus",
       [](OpContext& c) {
         // Two steps: the window is brought forward, then the keyboard focus is put into the web
         // view inside it.
         c.page.present();
         c.page.focus_view();
         ok(c);
       }},
      {"setPosition",
       [](OpContext& c) {
         int x = 0, y = 0;
         if (!read_pair(c.args.value("position", json()), "x", "y", scale_of(c.window), x, y))
           return c.reply(false, "setPosition: expected a position {x, y}");
         // read_pair yields GTK's units but move takes physical pixels, so the scale is multiplied
         // back in. A physical 301 at scale 2 therefore lands on 302. Negative coordinates pass.
         c.page.move(x * scale_of(c.window), y * scale_of(c.window));
         ok(c);
       }},
      {"setSize",
       [](OpContext& c) {
         int width = 0, height = 0;
         // The size is tested after rounding: a physical width of 1 at scale 4 becomes 0 and is
         // refused. Unlike a position, the result goes to resize in GTK's units, without the
         // scale.
         if (!read_pair(c.args.value("size", json()), "width", "height", scale_of(c.window), width,
                        height) ||
             width <= 0 || height <= 0)
           return c.reply(false, "setSize: expected a size {width, height}");
         c.page.resize(width, height);
         ok(c);
       }},
      {"startDragging",
       [](OpContext& c) {
         c.page.start_move_drag();
         ok(c);
       }},
      {"minimize",
       [](OpContext& c) {
         gtk_window_iconify(c.window);
         ok(c);
       }},
      {"unminimize",
       [](OpContext& c) {
         c.page.unminimize();
         ok(c);
       }},
      {"toggleMaximize",
       [](OpContext& c) {
         toggle_maximize(c.window);
         ok(c);
       }},
  };
  return table;
}

}  // namespace

void run_window_op(WebHost& host, PageWindow& window, const std::string& op, const json& args,
                   const OpReply& reply) {
  auto it = ops().find(op);
  // An unknown name and one not granted get the same refusal, and the iterator is not followed
  // before both tests have passed.
  if (!window_op_permitted(op) || it == ops().end()) {
    reply(false, window_op_refusal(op, window.label()));
    return;
  }
  OpContext context{host, window, window.window(), args, reply};
  it->second(context);
}

}  // namespace ql::host
