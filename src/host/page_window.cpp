#include "host/page_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/debug_log.hpp"
#include "core/gobject_ptr.hpp"
#include "core/image_intake.hpp"
#include "core/main_loop.hpp"
#include "host/test_control.hpp"

namespace ql::host {
namespace {

constexpr const char* kPageApiSource =
#include "page_api_js.inc"
    ;

constexpr int kResizeBorder = 5;

std::int64_t monotonic_ms() {
  return g_get_monotonic_time() / 1000;
}

#if QUORLIN_TEST_HOOKS
constexpr bool kTestBuild = true;
#else
constexpr bool kTestBuild = false;
#endif

constexpr int kLoadsInARow = 3;
// The first load after an end waits this long, each next one of a row twice as long. WebKit
// ends the whole program when a web process it starts dies before it has told its id (its
// first tens of milliseconds); a load at once would start the new process while whatever
// ended the last one (the kernel short of memory, a crash on start) may still be at work.
constexpr std::chrono::milliseconds kFirstReloadWait{500};
// Said in a window whose page is not loaded again after its web process kept ending.
constexpr const char* kLeftBlankNotice =
    "页面多次意外结束，已停止重新加载。\n再次打开此窗口时会重新加载。";

// Test builds: QL_TEST_PAGE_LOADS_IN_A_ROW=n bounds the loads in a row at n. A page that
// loaded and answered ends its row, and a process killed from outside before its page has
// loaded in it ends with no word from WebKit, so a test cannot make four ends without an
// answer between them; with 0 the first end leaves the page blank.
int loads_in_a_row() {
#if QUORLIN_TEST_HOOKS
  if (const char* bound = std::getenv("QL_TEST_PAGE_LOADS_IN_A_ROW"); bound && *bound)
    return std::atoi(bound);
#endif
  return kLoadsInARow;
}

// Fills the placeholders of the script's last line. Their places are found in the script
// itself before any is filled, so no filled-in text (a path, an error) is taken for one.
void fill_placeholders(std::string& source,
                       std::vector<std::pair<std::string, std::string>> placeholders) {
  std::vector<std::pair<std::size_t, std::size_t>> places;  // (position, index)
  for (std::size_t i = 0; i < placeholders.size(); ++i) {
    const auto at = source.rfind(placeholders[i].first);
    if (at != std::string::npos) places.emplace_back(at, i);
  }
  std::sort(places.rbegin(), places.rend());  // from the end: earlier places stay where they are
  for (const auto& [at, i] : places)
    source.replace(at, placeholders[i].first.size(), placeholders[i].second);
}

std::string page_api_for(const std::string& label, const PageKeys& keys,
                         const StorageStart& storage) {
  std::string source = kPageApiSource;
  const json secrets = {{"key", keys.seal ? json(*keys.seal) : json(nullptr)},
                        {"keys", keys.open},
                        {"unavailable", keys.unavailable}};
  const json start = {{"setAside", storage.set_aside},
                      {"restored", storage.restored},
                      {"notRestored", storage.not_restored},
                      {"someUnread", storage.some_unread},
                      {"unwritable", storage.unwritable}};
  fill_placeholders(source, {{"__QL_WINDOW_LABEL__", json(label).dump()},
                             {"__QL_PAGE_KEYS__", secrets.dump()},
                             {"__QL_STORAGE_START__", start.dump()}});
  return source;
}

// The top-left corner that centres a window of the given size in the work area (the monitor
// less panels) of the monitor under the pointer.
GdkPoint centre_on_pointer_monitor(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  int x = 0, y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr, &x,
                          &y);
  GdkRectangle area{};
  gdk_monitor_get_workarea(gdk_display_get_monitor_at_point(display, x, y), &area);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2};
}

constexpr guint kDragReleasePollMs = 40;

// Rows of the outline as one region, in the window's own (logical) pixels.
cairo_region_t* outline_region(int width, int height, const WindowOutline& outline) {
  cairo_region_t* region = cairo_region_create();
  const int inset = std::max(0, outline.inset);
  const int w = width - 2 * inset, h = height - 2 * inset;
  if (w <= 0 || h <= 0) return region;
  const bool round = outline.round_when_square && w == h;
  const double radius =
      round ? w / 2.0 : std::min<double>(outline.corner_radius, std::min(w, h) / 2.0);
  for (int row = 0; row < h; ++row) {
    const double centre = row + 0.5;
    const double from_edge = std::min(centre, h - centre);
    int indent = 0;
    if (from_edge < radius) {
      const double dy = radius - from_edge;
      indent = static_cast<int>(std::lround(radius - std::sqrt(radius * radius - dy * dy)));
    }
    if (w - 2 * indent <= 0) continue;
    const cairo_rectangle_int_t span{inset + indent, inset + row, w - 2 * indent, 1};
    cairo_region_union_rectangle(region, &span);
  }
  return region;
}

bool is_paste_key(const GdkEventKey* event) {
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  const guint key = gdk_keyval_to_lower(event->keyval);
  return (mods == GDK_CONTROL_MASK && key == GDK_KEY_v) ||
         (mods == GDK_SHIFT_MASK && (key == GDK_KEY_Insert || key == GDK_KEY_KP_Insert));
}

std::string base_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The pointer over a widget's window: in its coordinates and the screen's, with the buttons
// and modifiers held.
struct PointerAt {
  GdkWindow* window;
  GdkDevice* device;
  double x, y;
  int root_x, root_y;
  GdkModifierType mask;
};

std::optional<PointerAt> pointer_at(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkDevice* device =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  if (!window || !device) return std::nullopt;
  PointerAt at{window, device, 0, 0, 0, 0, GdkModifierType{}};
  gdk_window_get_device_position_double(window, device, &at.x, &at.y, &at.mask);
  gdk_window_get_root_coords(window, static_cast<int>(at.x), static_cast<int>(at.y), &at.root_x,
                             &at.root_y);
  return at;
}

// A made-up event handed to the widget as if the pointer had sent it; consumed here.
void deliver(GtkWidget* widget, GdkEvent* event, const PointerAt& at) {
  gdk_event_set_device(event, at.device);
  gtk_widget_event(widget, event);
  gdk_event_free(event);
}

// What a page's call holds of WebKit until it is answered: the reply, and the JavaScript
// context its answer is made in. Answered and released on the loop only: JavaScriptCore is
// not thread safe, and the last reference to a context may take its whole virtual machine
// down with it.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}
  ~PendingReply() {
    expect_loop_thread("a page call's reply was released");
    webkit_script_message_reply_unref(reply_);
    g_object_unref(js_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // The first answer goes to the page; a page's call is answered exactly once.
  void answer(bool ok, const std::string& payload) {
    expect_loop_thread("a page call was answered");
    if (answered_) return;
    answered_ = true;
    const std::string envelope = ok ? "{\"ok\":true,\"value\":" + payload + "}"
                                    : to_page_json(json{{"ok", false}, {"error", payload}});
    JSCValue* value = jsc_value_new_string(js_, envelope.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
  bool answered_ = false;
};

// The sink a page's call is answered through. Copies of it travel to the threads that do the
// work, and whichever thread answers or lets go of the last copy, the reply is answered and
// released on the loop.
PageWindow::ReplySink reply_sink(WebKitScriptMessageReply* reply, JSCContext* js) {
  std::shared_ptr<PendingReply> pending(new PendingReply(reply, js), [](PendingReply* last) {
    run_or_queue_on_main([last] { delete last; });
  });
  return [pending](bool ok, std::string payload) {
    run_or_queue_on_main(
        [pending, ok, payload = std::move(payload)] { pending->answer(ok, payload); });
  };
}

}  // namespace

PageWindow::PageWindow(WebContext& context, platform::WindowSystem& window_system, WindowSpec spec,
                       MessageHandler on_message, WebKitWebView* related)
    : context_(context),
      window_system_(window_system),
      spec_(std::move(spec)),
      on_message_(std::move(on_message)),
      restarts_(loads_in_a_row(), std::chrono::minutes(1), kFirstReloadWait) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, spec_.title.c_str());
  gtk_window_set_default_size(window_, spec_.width, spec_.height);
  gtk_window_set_decorated(window_, spec_.decorations);
  // GTK never shrinks a window it was told the user cannot resize, not even for the
  // program (a collapsed panel stayed panel-sized): such a window stays resizable for GTK,
  // and its size hints hold it at the size the program gives it.
  gtk_window_set_resizable(window_, TRUE);
  gtk_window_set_keep_above(window_, spec_.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, spec_.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, spec_.skip_taskbar);
  gtk_window_set_focus_on_map(window_, spec_.focused);
  if (spec_.x && spec_.y) gtk_window_move(window_, *spec_.x, *spec_.y);
  if (spec_.transparent) {
    // Needs an RGBA visual before the window is realised, and a compositor to show through.
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
      gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }
  if (!spec_.resizable) {
    hold_size(spec_.width, spec_.height);
  } else if (spec_.min_width > 0 || spec_.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = spec_.min_width;
    geometry.min_height = spec_.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }

  content_manager_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_,
                                                                         "quorlin", nullptr);
  g_signal_connect(content_manager_, "script-message-with-reply-received::quorlin",
                   G_CALLBACK(on_script_message), this);

  // Each view keeps a content manager of its own (it tells which window a message came
  // from) even when it shares the web process of a related view.
  view_ = related
              ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                             "user-content-manager", content_manager_, nullptr))
              : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                             "user-content-manager", content_manager_, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, kTestBuild || context_.inspector_enabled());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (spec_.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "size-allocate", G_CALLBACK(on_view_size_allocate), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  // Test builds filter too, so tests see the menu a release build shows.
  if (!context_.inspector_enabled())
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  if (spec_.outline) {
    g_signal_connect(gtk_widget_get_screen(GTK_WIDGET(window_)), "composited-changed",
                     G_CALLBACK(on_composited_changed), this);
  }
  if (spec_.native_intake) {
    // Observers only: WebKit still handles the drag and the key itself.
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(view_, "key-press-event", G_CALLBACK(on_key_press), this);
  }
  GtkWidget* layers = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(layers), GTK_WIDGET(view_));
  blank_notice_ = gtk_label_new(kLeftBlankNotice);
  gtk_label_set_justify(GTK_LABEL(blank_notice_), GTK_JUSTIFY_CENTER);
  gtk_label_set_line_wrap(GTK_LABEL(blank_notice_), TRUE);
  gtk_overlay_add_overlay(GTK_OVERLAY(layers), blank_notice_);
  gtk_container_add(GTK_CONTAINER(window_), layers);
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_widget_show(layers);

  // Realised now so the window can be found and activated by title even while hidden.
  gtk_widget_realize(GTK_WIDGET(window_));
  apply_shape(spec_.width, spec_.height);

  // A window that starts visible goes on screen before its load: the first load starts the
  // web process (and its sandbox) synchronously, tens of milliseconds, and without the flush
  // the map request would wait in the X buffer until the rest of start-up is done too.
  if (spec_.visible) {
    show();
    gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window_)));
  }
  loads_first_ = related == nullptr;
  auto load_when_keys_known = [this, alive = alive_] {
    if (!*alive) return;
    context_.page_keys().when_known([this, alive](const PageKeys& keys) {
      if (*alive) load_page(keys);
    });
  };
  // The pages share one web process, which boots a page at a time: a page loading beside the
  // main page held the main page's first paint back by a few hundred milliseconds.
  if (loads_first_)
    load_when_keys_known();
  else
    context_.main_page_loaded().when_open(load_when_keys_known);
  if (!page_loading_ && loads_first_) {
    // The keys are still being looked up (the desktop's secret store may take seconds): the
    // web process starts now, on an empty document of the page's own origin, so the page that
    // follows the keys stays in that process.
    webkit_web_view_load_html(view_, "", (context_.config().origin + "/").c_str());
  }
}

void PageWindow::load_page(const PageKeys& keys) {
  install_page_api(keys);
  page_loading_ = true;
  webkit_web_view_load_uri(view_, context_.page_uri(spec_.page).c_str());
}

PageWindow::~PageWindow() {
  *alive_ = false;
  if (drag_release_watch_) g_source_remove(drag_release_watch_);
  if (pointer_resync_) g_source_remove(pointer_resync_);
  if (reload_timer_) g_source_remove(reload_timer_);
  if (spec_.outline)
    g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(GTK_WIDGET(window_)), this);
  g_signal_handlers_disconnect_by_data(content_manager_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
  g_object_unref(content_manager_);
}

void PageWindow::install_page_api(const PageKeys& keys) {
  const std::string source = page_api_for(spec_.label, keys, context_.storage_start());
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_, script);
  webkit_user_script_unref(script);
  if (const char* test_source = test_page_script(); *test_source) {
    WebKitUserScript* test_script =
        webkit_user_script_new(test_source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_manager_, test_script);
    webkit_user_script_unref(test_script);
  }
}

bool PageWindow::is_visible() const {
  return gtk_widget_get_visible(GTK_WIDGET(window_));
}

bool PageWindow::is_minimized() const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  return gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

void PageWindow::show() {
  load_if_left_blank();
  if (!is_visible()) place_before_show();
  gtk_widget_show(GTK_WIDGET(window_));
}

void PageWindow::hide() {
  if (spec_.placement != Placement::window_manager && is_visible()) {
    GdkPoint place{};
    gtk_window_get_position(window_, &place.x, &place.y);
    kept_place_ = place;
  }
  gtk_widget_hide(GTK_WIDGET(window_));
}

// A position asked for before the map is one the window manager honours; a window shown
// again without one is placed anew, often far from where the user left it.
void PageWindow::place_before_show() {
  if (spec_.placement == Placement::window_manager) return;
  if (spec_.placement == Placement::kept && !kept_place_) return;
  const GdkPoint place = kept_place_ ? *kept_place_ : centre_on_pointer_monitor(window_);
  gtk_window_move(window_, place.x, place.y);
}

void PageWindow::unminimize() {
  gtk_window_deiconify(window_);
}

void PageWindow::present() {
  load_if_left_blank();
  window_system_.present(window_);
}

void PageWindow::focus_view() {
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void PageWindow::start_move_drag() {
  if (!last_press_.valid) return;
  gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_.button), last_press_.x_root,
                             last_press_.y_root, last_press_.time);
  // The window manager takes the pointer and the view never hears the button go up; left
  // alone, WebKit would go on treating the pointer as pressed.
  if (!drag_release_watch_)
    drag_release_watch_ = g_timeout_add(kDragReleasePollMs, watch_drag_release, this);
}

gboolean PageWindow::watch_drag_release(gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  const std::optional<PointerAt> at = pointer_at(GTK_WIDGET(page->view_));
  if (!at) {
    page->drag_release_watch_ = 0;
    return G_SOURCE_REMOVE;
  }
  const guint button = page->last_press_.button;
  const guint held = button >= 1 && button <= 5 ? (GDK_BUTTON1_MASK << (button - 1)) : 0;
  if (at->mask & held) return G_SOURCE_CONTINUE;
  GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
  release->button.window = GDK_WINDOW(g_object_ref(at->window));
  release->button.send_event = TRUE;
  release->button.time = GDK_CURRENT_TIME;
  release->button.x = at->x;
  release->button.y = at->y;
  release->button.button = button;
  release->button.state = static_cast<guint>(at->mask) | held;
  release->button.x_root = at->root_x;
  release->button.y_root = at->root_y;
  deliver(GTK_WIDGET(page->view_), release, *at);
  page->drag_release_watch_ = 0;
  return G_SOURCE_REMOVE;
}

void PageWindow::tell_view_of_pointer() {
  GtkWidget* view = GTK_WIDGET(view_);
  if (!gtk_widget_get_mapped(view)) return;
  const std::optional<PointerAt> at = pointer_at(view);
  if (!at) return;
  const bool inside = at->x >= 0 && at->y >= 0 && at->x < gtk_widget_get_allocated_width(view) &&
                      at->y < gtk_widget_get_allocated_height(view);
  GdkEvent* event = nullptr;
  if (inside) {
    event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(at->window));
    event->motion.send_event = TRUE;
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = at->x;
    event->motion.y = at->y;
    event->motion.x_root = at->root_x;
    event->motion.y_root = at->root_y;
    event->motion.state = static_cast<guint>(at->mask);
  } else {
    event = gdk_event_new(GDK_LEAVE_NOTIFY);
    event->crossing.window = GDK_WINDOW(g_object_ref(at->window));
    event->crossing.send_event = TRUE;
    event->crossing.time = GDK_CURRENT_TIME;
    // Outside the view, so that no hit test inside it can succeed.
    event->crossing.x = -1;
    event->crossing.y = -1;
    event->crossing.x_root = at->root_x;
    event->crossing.y_root = at->root_y;
    event->crossing.mode = GDK_CROSSING_NORMAL;
    event->crossing.detail = GDK_NOTIFY_ANCESTOR;
    event->crossing.state = static_cast<guint>(at->mask);
  }
  deliver(view, event, *at);
}

void PageWindow::on_view_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  const GdkPoint size{allocation->width, allocation->height};
  if (size.x == page->view_size_.x && size.y == page->view_size_.y) return;
  const bool first = page->view_size_.x == 0 && page->view_size_.y == 0;
  page->view_size_ = size;
  // A new size puts something else under a pointer at rest (the ball's panel, say), and the
  // view would keep the old element's hover and tooltip until the pointer moved. Once the
  // page has had the new size, it is told where the pointer is.
  if (!first && !page->pointer_resync_)
    page->pointer_resync_ = g_idle_add(resync_pointer_when_idle, page);
}

gboolean PageWindow::resync_pointer_when_idle(gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  page->pointer_resync_ = 0;
  const std::optional<PointerAt> at = pointer_at(GTK_WIDGET(page->view_));
  // With a button held the pointer is the user's, moving; its own events tell the view.
  constexpr guint kButtons =
      GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;
  if (at && !(at->mask & kButtons)) page->tell_view_of_pointer();
  return G_SOURCE_REMOVE;
}

WindowFrame PageWindow::frame() const {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  int x = 0, y = 0, width = 0, height = 0;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    GdkRectangle outer{};
    gdk_window_get_frame_extents(gdk_window, &outer);
    x = outer.x;
    y = outer.y;
    width = outer.width;
    height = outer.height;
  } else {
    gtk_window_get_position(window_, &x, &y);
    gtk_window_get_size(window_, &width, &height);
  }
  if (const auto asked = asked_position_.standing(monotonic_ms())) {
    x = asked->first;
    y = asked->second;
  }
  if (pending_size_) {
    width = pending_size_->x;
    height = pending_size_->y;
  }
  return {x * scale, y * scale, width * scale, height * scale, static_cast<double>(scale)};
}

int PageWindow::scale() const {
  return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

void PageWindow::move(int x, int y) {
  const int scale = this->scale();
  const GdkPoint place{x / scale, y / scale};
  gtk_window_move(window_, place.x, place.y);
  asked_position_.ask({place.x, place.y}, monotonic_ms());
  if (spec_.placement == Placement::kept && !is_visible()) kept_place_ = place;
}

void PageWindow::resize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (!spec_.resizable) hold_size(width, height);
  gtk_window_resize(window_, width, height);
  pending_size_ = GdkPoint{width, height};
  apply_shape(width, height);
}

void PageWindow::hold_size(int width, int height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void PageWindow::apply_shape(int width, int height) {
  if (!spec_.outline) return;
  if (gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window_)))) {
    gtk_widget_shape_combine_region(GTK_WIDGET(window_), nullptr);
    return;
  }
  cairo_region_t* region = outline_region(width, height, *spec_.outline);
  gtk_widget_shape_combine_region(GTK_WIDGET(window_), region);
  cairo_region_destroy(region);
}

gboolean PageWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  // The window system's answer to what was asked: once the frame is where it was asked to
  // be, the window reports itself. The frame is only asked of the X server while an asked place
  // stands, so a drag's stream of configurations costs no round trips.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(page->window_));
  if (gdk_window && page->asked_position_.standing(monotonic_ms())) {
    GdkRectangle outer{};
    gdk_window_get_frame_extents(gdk_window, &outer);
    page->asked_position_.shown({outer.x, outer.y});
  }
  if (page->pending_size_ && page->pending_size_->x == event->width &&
      page->pending_size_->y == event->height)
    page->pending_size_.reset();
  if (!page->pending_size_) page->apply_shape(event->width, event->height);
  return FALSE;
}

void PageWindow::on_composited_changed(GdkScreen*, gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  int width = 0, height = 0;
  gtk_window_get_size(page->window_, &width, &height);
  page->apply_shape(width, height);
}

void PageWindow::send_intake(const char* event, const json& payload) {
  dispatch_event(to_page_json(json{{"event", event}, {"payload", payload}, {"target", label()}}));
}

void PageWindow::on_drag_data_received(GtkWidget*, GdkDragContext* drag, gint, gint,
                                       GtkSelectionData* data, guint, guint, gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  if (drag != page->drag_seen_) {
    page->drag_seen_ = drag;
    page->drag_uris_.clear();
    page->drop_waiting_ = false;
  }
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    page->drag_uris_.clear();
    for (gchar** uri = uris; *uri; ++uri) page->drag_uris_.emplace_back(*uri);
    g_strfreev(uris);
  }
  if (page->drop_waiting_) page->take_dropped_files(drag);
}

gboolean PageWindow::on_drag_drop(GtkWidget*, GdkDragContext* drag, gint, gint, guint,
                                  gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  if (drag == page->drag_seen_ && !page->drag_uris_.empty()) {
    page->take_dropped_files(drag);
  } else {
    // WebKit asks for the data at the drop; the files are taken when it arrives.
    page->drag_seen_ = drag;
    page->drag_uris_.clear();
    page->drop_waiting_ = true;
  }
  return FALSE;
}

void PageWindow::take_dropped_files(GdkDragContext*) {
  std::vector<std::string> uris;
  uris.swap(drag_uris_);
  drop_waiting_ = false;
  drag_seen_ = nullptr;
  std::vector<std::string> paths;
  for (const std::string& uri : uris)
    if (std::string path = local_path_of_uri(uri); !path.empty()) paths.push_back(std::move(path));
  // The first image among the files, as a page takes the first dropped image.
  const std::optional<DroppedFile> file = first_dropped_image(paths);
  if (!file) return;
  const std::string name = base_name(file->path);
  send_intake(kIntakeFileDrop,
              file->data_url ? json{{"dataUrl", *file->data_url}, {"name", name}}
                             : json{{"error", file->data_url.error().message}, {"name", name}});
}

gboolean PageWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  if (is_paste_key(event)) static_cast<PageWindow*>(self)->take_clipboard_image();
  return FALSE;
}

void PageWindow::take_clipboard_image() {
  struct Request {
    PageWindow* page;
    std::weak_ptr<bool> alive;
  };
  GtkClipboard* clipboard =
      gtk_widget_get_clipboard(GTK_WIDGET(view_), gdk_atom_intern_static_string("CLIPBOARD"));
  gtk_clipboard_request_image(
      clipboard,
      [](GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        auto alive = request->alive.lock();
        if (!pixbuf || !alive || !*alive) return;  // no image there: the text paste goes on
        gchar* buffer = nullptr;
        gsize size = 0;
        if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) return;
        const std::string png(buffer, size);
        g_free(buffer);
        if (png.size() > kIntakeImageCap) return;
        auto url = image_data_url(png);
        if (url) request->page->send_intake(kIntakeImagePaste, json{{"dataUrl", *url}});
      },
      new Request{this, alive_});
}

void PageWindow::dispatch_event(const std::string& record_json) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "record", g_variant_new_string(record_json.c_str()));
  // The record travels as an argument, never pasted into script text.
  static constexpr const char* kDispatch =
      "if (window.__QUORLIN_DISPATCH__) window.__QUORLIN_DISPATCH__(record);";
  webkit_web_view_call_async_javascript_function(view_, kDispatch, -1,
                                                 g_variant_builder_end(&builder), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

bool PageWindow::begin_border_resize(GdkEventButton* event) {
  if (spec_.decorations || !spec_.resizable || gtk_window_is_maximized(window_) ||
      event->button != GDK_BUTTON_PRIMARY)
    return false;
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
  const bool left = event->x < kResizeBorder, right = event->x >= width - kResizeBorder;
  const bool top = event->y < kResizeBorder, bottom = event->y >= height - kResizeBorder;
  if (!(left || right || top || bottom)) return false;
  GdkWindowEdge edge = top      ? (left    ? GDK_WINDOW_EDGE_NORTH_WEST
                                   : right ? GDK_WINDOW_EDGE_NORTH_EAST
                                           : GDK_WINDOW_EDGE_NORTH)
                       : bottom ? (left    ? GDK_WINDOW_EDGE_SOUTH_WEST
                                   : right ? GDK_WINDOW_EDGE_SOUTH_EAST
                                           : GDK_WINDOW_EDGE_SOUTH)
                       : left   ? GDK_WINDOW_EDGE_WEST
                                : GDK_WINDOW_EDGE_EAST;
  gtk_window_begin_resize_drag(window_, edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                               event->time);
  return true;
}

gboolean PageWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  page->last_press_ = {true, event->button, static_cast<int>(event->x_root),
                       static_cast<int>(event->y_root), event->time};
  return page->begin_border_resize(event) ? TRUE : FALSE;
}

gboolean PageWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    page->hand_new_context_to_browser(action);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (!page->context_.is_own_uri(uri)) {
    debug_log("shell: blocked navigation of " + page->label() + " away from its origin");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean PageWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                     WebKitHitTestResult*, gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  return filter_context_menu(menu, page->context_menu_) ? FALSE : TRUE;
}

GtkWidget* PageWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  static_cast<PageWindow*>(self)->hand_new_context_to_browser(action);
  return nullptr;  // no in-app view, ever
}

// Pages never get new in-app views: an address outside the program's own pages goes to the
// link handler (which checks it as the link command does), anything else is dropped.
void PageWindow::hand_new_context_to_browser(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri || context_.is_own_uri(uri)) return;
  if (on_link_) on_link_(uri);
}

gboolean PageWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                       WebKitScriptMessageReply* reply, gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  const ReplySink answer = reply_sink(reply, jsc_value_get_context(message));

  // Only our own pages may talk to native code, whatever else ends up in a view.
  if (!page->context_.is_own_uri(webkit_web_view_get_uri(page->view_))) {
    answer(false, "message refused: the page is not one of the program's own");
    return TRUE;
  }
  page->page_spoke_ = true;
  page->note_page_works();
  GCharPtr text(jsc_value_to_json(message, 0));
  json parsed = text ? json::parse(text.get(), nullptr, false) : json();
  if (!parsed.is_object()) {
    answer(false, "malformed message");
    return TRUE;
  }
  // Members of the wrong kind make the JSON reader throw; that is the page's mistake and
  // must never unwind through WebKit.
  try {
    page->on_message_(*page, std::move(parsed), answer);
  } catch (const std::exception& e) {
    answer(false, std::string("malformed message: ") + e.what());
  }
  return TRUE;
}

gboolean PageWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  if (page->on_event_ && page->on_event_(*page, WindowEvent::close_requested)) return TRUE;
  // The window is owned by its PageWindow, so the host destroys both, outside this signal.
  if (page->on_close_) page->on_close_(*page);
  return TRUE;
}

gboolean PageWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  if (page->on_event_) page->on_event_(*page, WindowEvent::focus_gained);
  return FALSE;
}

gboolean PageWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  if (page->on_event_) page->on_event_(*page, WindowEvent::focus_lost);
  return FALSE;
}

gboolean PageWindow::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  // A move after the map is one the window manager leaves alone.
  if (page->spec_.placement == Placement::kept && page->kept_place_)
    gtk_window_move(page->window_, page->kept_place_->x, page->kept_place_->y);
  if (page->on_event_) page->on_event_(*page, WindowEvent::shown);
  // A window hidden under the pointer hears of no crossing while it is away: left alone, the
  // view would still draw hovered what was under the pointer then (the button that hid it).
  if (!page->pointer_resync_) page->pointer_resync_ = g_idle_add(resync_pointer_when_idle, page);
  return FALSE;
}

void PageWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  debug_log("shell: web process of " + page->label() + " ended (reason " +
            std::to_string(static_cast<int>(reason)) + ")");
  // What the ended load did is no sign of a working page, whatever WebKit reports of it next.
  page->load_finished_ = false;
  page->page_spoke_ = false;
  // Only the program itself ends a process on purpose, and it never does.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) page->reload_after_process_end();
}

// A page whose process ended (killed for its memory, or crashed) is a blank window that
// answers nothing: it is loaded again, which starts a new process. A page that takes its
// process down on every load is left as it is after a few tries, until the user opens its
// window; ends between which the page loaded and worked are no such row.
void PageWindow::reload_after_process_end() {
  // The empty document's process: the page loads, in a new one, when its keys are known.
  if (!page_loading_) return;
  if (!restarts_.take(monotonic_ms())) {
    if (reload_timer_) g_source_remove(reload_timer_);
    reload_timer_ = 0;
    left_blank_ = true;
    gtk_widget_show(blank_notice_);
    debug_log("shell: web process of " + label() + " ended " +
              std::to_string(restarts_.in_a_row() + 1) +
              " times in a row; the page is not loaded again until the window is opened");
    return;
  }
  const auto wait = restarts_.wait();
  debug_log("shell: loading the page of " + label() + " again (" +
            std::to_string(restarts_.in_a_row()) + " of " +
            std::to_string(restarts_.most_in_a_row()) + " in a row) in " +
            std::to_string(wait.count()) + " ms");
  // Never inside the signal, where WebKit is still taking the ended process apart.
  if (reload_timer_) g_source_remove(reload_timer_);
  reload_timer_ = g_timeout_add(static_cast<guint>(wait.count()), reload_when_due, this);
}

gboolean PageWindow::reload_when_due(gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  page->reload_timer_ = 0;
  webkit_web_view_load_uri(page->view_, page->context_.page_uri(page->spec_.page).c_str());
  return G_SOURCE_REMOVE;
}

void PageWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* page = static_cast<PageWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    page->load_finished_ = false;
    page->page_spoke_ = false;
  } else if (event == WEBKIT_LOAD_FINISHED) {
    page->load_finished_ = true;
    if (page->loads_first_ && page->page_loading_) page->context_.main_page_loaded().open();
    page->note_page_works();
  }
}

void PageWindow::note_page_works() {
  if (restarts_.in_a_row() == 0 || !load_finished_ || !page_spoke_) return;
  restarts_.reset();
  debug_log("shell: the page of " + label() +
            " loaded and answers again; a later end of its web process starts a new row");
}

void PageWindow::load_if_left_blank() {
  if (!left_blank_) return;
  left_blank_ = false;
  gtk_widget_hide(blank_notice_);
  restarts_.reset();
  debug_log("shell: the page of " + label() +
            " was left blank after its web process ended; loading it again as the window opens");
  webkit_web_view_load_uri(view_, context_.page_uri(spec_.page).c_str());
}

}  // namespace ql::host
