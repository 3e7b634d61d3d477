// The yardstick for the benchmarks: one window holding one web view that shows one small page,
// and nothing else. SIGTERM ends the loop so it stops the same way the program under test does.
//
//   ql_bare_window [--textarea] [--sandbox] [--size WIDTHxHEIGHT] [--title TITLE]
//
// Without options it is the start-up benchmark's 980x640 window with a heading and a line of
// text. With --sandbox its web process runs in WebKit's sandbox, as the program's does. With
// --textarea the page is one focused textarea filling the window, in the font and size of the
// program's source pane, for the typing benchmark.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/startup_mark.hpp"

namespace {

// Its one script asks native code once, as the program's pages do on their first call.
constexpr const char* kTextPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body><h1>Bare window</h1><p>One web view, one page.</p>"
    "<script>window.webkit.messageHandlers.bench.postMessage('boot');</script></body></html>";

constexpr const char* kTextareaPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title><style>"
    "html,body{margin:0;height:100%}"
    "textarea{box-sizing:border-box;width:100%;height:100%;margin:0;border:0;outline:none;"
    "resize:none;padding:12px 16px;font:14.5px/1.7 \"Noto Sans CJK SC\",sans-serif}"
    "</style></head><body><textarea autofocus spellcheck=\"false\"></textarea></body></html>";

struct Options {
  bool textarea = false;
  bool sandbox = false;
  int width = 980;
  int height = 640;
  std::string title = "bare window";
};

bool parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--textarea") == 0) {
      options->textarea = true;
    } else if (std::strcmp(argv[i], "--sandbox") == 0) {
      options->sandbox = true;
    } else if (std::strcmp(argv[i], "--size") == 0 && has_value) {
      if (std::sscanf(argv[++i], "%dx%d", &options->width, &options->height) != 2) return false;
    } else if (std::strcmp(argv[i], "--title") == 0 && has_value) {
      options->title = argv[++i];
    } else {
      return false;
    }
  }
  return options->width > 0 && options->height > 0;
}

// Answers the page and writes the time of the first answer, as the program writes its own.
gboolean on_page_message(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer answered) {
  auto* done = static_cast<bool*>(answered);
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), "ok");
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  if (!*done)
    std::fprintf(stderr, "%s\n", ql::first_page_answer_line(g_get_monotonic_time()).c_str());
  *done = true;
  return TRUE;
}

gboolean quit_loop(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  Options options;
  if (!parse(argc, argv, &options)) {
    std::fputs(
        "usage: ql_bare_window [--textarea] [--sandbox] [--size WIDTHxHEIGHT] [--title TITLE]\n",
        stderr);
    return 2;
  }

  if (options.sandbox)
    webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  bool answered = false;
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench",
                   G_CALLBACK(on_page_message), &answered);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_object_unref(content);  // the view holds it
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), options.textarea ? kTextareaPage : kTextPage,
                            nullptr);

  g_unix_signal_add(SIGTERM, quit_loop, nullptr);
  g_unix_signal_add(SIGINT, quit_loop, nullptr);

  gtk_widget_show_all(window);
  if (options.textarea) gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
