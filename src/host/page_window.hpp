#pragma once
// One native window hosting one page: a GtkWindow with a WebKitWebView and the view's own
// content manager, so every message tells which window sent it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/window_host.hpp"
#include "core/asked_value.hpp"
#include "core/json.hpp"
#include "core/restart_budget.hpp"
#include "host/context_menu.hpp"
#include "host/web_context.hpp"
#include "platform/windows.hpp"

namespace ql::host {

class PageWindow {
 public:
  // Answers a page's call once: ok and the payload as JSON text, or not ok and the error.
  // May be called, copied and let go of on any thread; the reply is answered and released on
  // the loop.
  using ReplySink = std::function<void(bool ok, std::string payload)>;
  // Called on the loop for each message a page posts, with its reply sink.
  using MessageHandler = std::function<void(PageWindow&, json message, ReplySink reply)>;
  using CloseHandler = std::function<void(PageWindow&)>;
  // Close requests, focus changes and mapping; true prevents a close.
  using EventHandler = std::function<bool(PageWindow&, WindowEvent)>;
  // An address a page opened as a new browsing context outside the program's own pages.
  using LinkHandler = std::function<void(const std::string& uri)>;

  // related: a view whose web process this one shares (null: a process of its own).
  PageWindow(WebContext& context, platform::WindowSystem& window_system, WindowSpec spec,
             MessageHandler on_message, WebKitWebView* related = nullptr);
  ~PageWindow();
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  const std::string& label() const { return spec_.label; }
  const WindowSpec& spec() const { return spec_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  bool is_visible() const;
  bool is_minimized() const;
  void show();
  void hide();
  void unminimize();
  // Raises and focuses the window so that focus-stealing prevention lets it through.
  void present();
  void focus_view();

  void start_move_drag();

  // The outer rectangle in physical pixels. A move or resize asked for counts from the moment
  // it was asked, until the window system reports the outcome.
  WindowFrame frame() const;
  // Physical pixels, as WindowHost has them; GTK places windows in its own (scaled) units.
  void move(int x, int y);
  void resize(int width, int height);  // logical inner size
  // Physical pixels per logical one.
  int scale() const;

  void set_event_handler(EventHandler handler) { on_event_ = std::move(handler); }
  // Called when a close goes ahead (the host then destroys the window).
  void set_close_handler(CloseHandler handler) { on_close_ = std::move(handler); }
  void set_link_handler(LinkHandler handler) { on_link_ = std::move(handler); }

  // The last right-click menu: what WebKit offered and what was kept of it.
  const ContextMenuRecord& context_menu() const { return context_menu_; }

  // Delivers an event record (JSON text) to the page's subscriptions.
  void dispatch_event(const std::string& record_json);

 private:
  struct LastPress {
    bool valid = false;
    guint button = 0;
    int x_root = 0, y_root = 0;
    guint32 time = 0;
  };

  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static void on_composited_changed(GdkScreen*, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext* drag, gint, gint,
                                    GtkSelectionData* data, guint, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext* drag, gint, gint, guint, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean watch_drag_release(gpointer self);
  static void on_view_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer self);
  static gboolean resync_pointer_when_idle(gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean reload_when_due(gpointer self);

  bool begin_border_resize(GdkEventButton* event);
  void place_before_show();
  void hand_new_context_to_browser(WebKitNavigationAction* action);
  // The page API with its keys, then the page: once, when the keys are known.
  void load_page(const PageKeys& keys);
  void install_page_api(const PageKeys& keys);
  void reload_after_process_end();
  // Once the current load has finished and its page has talked to native code, its process
  // works: the row of ends is over.
  void note_page_works();
  // A window whose page was left blank after its process ended gets it again as it opens.
  void load_if_left_blank();
  void apply_shape(int width, int height);
  // The user cannot resize the window; the program sets its size (logical pixels).
  void hold_size(int width, int height);
  void take_dropped_files(GdkDragContext* drag);
  void take_clipboard_image();
  void send_intake(const char* event, const json& payload);
  // Tells the view where the pointer is (a move over it, or a leave), for a pointer that did
  // not move while what lay under it changed.
  void tell_view_of_pointer();

  WebContext& context_;
  platform::WindowSystem& window_system_;
  WindowSpec spec_;
  MessageHandler on_message_;
  EventHandler on_event_;
  CloseHandler on_close_;
  LinkHandler on_link_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list; destroyed in the destructor
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  ContextMenuRecord context_menu_;
  std::optional<GdkPoint> kept_place_;  // where it was when last hidden
  LastPress last_press_;
  guint drag_release_watch_ = 0;
  guint pointer_resync_ = 0;
  GdkPoint view_size_{0, 0};
  // Logical; the window manager may report other configurations (a size change, the old
  // place) before it moves the window, so the asked place stands until the frame shows it.
  AskedValue<std::pair<int, int>> asked_position_{std::chrono::seconds(2)};
  std::optional<GdkPoint> pending_size_;
  // File URIs WebKit fetched during the current drag (it asks for the data while the drag
  // moves, before the drop); taken at the drop.
  GdkDragContext* drag_seen_ = nullptr;
  std::vector<std::string> drag_uris_;
  bool drop_waiting_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The page itself was asked for (its keys known); before that the view holds an empty
  // document.
  bool page_loading_ = false;
  // The window that starts the web process (the main window): the others' pages wait for
  // its first load.
  bool loads_first_ = false;
  // Loads after an ended web process: three in a row at most, a new row after a minute or
  // once the page loaded and talked to native code.
  RestartBudget restarts_;
  // The load after an ended web process, waiting its turn.
  guint reload_timer_ = 0;
  // Past the bound: the view is blank until the window is opened again, and says so.
  bool left_blank_ = false;
  GtkWidget* blank_notice_ = nullptr;
  // Of the current load: it has finished, and its page has sent a message.
  bool load_finished_ = false;
  bool page_spoke_ = false;
};

}  // namespace ql::host
