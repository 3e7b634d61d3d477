// Process entry: hand over to a running instance, decide the web view's launch options,
// build the shared HTTP client and the state, check the configuration, then run the loop.
#include <X11/Xlib.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/main_loop.hpp"
#include "core/openmp_limit.hpp"
#include "platform/gl_devices.hpp"
#include "shell/app.hpp"
#include "shell/assets.hpp"
#include "shell/config.hpp"
#include "shell/debug_log.hpp"
#include "shell/host/app_icons.hpp"
#include "shell/host/app_setup.hpp"
#include "shell/host/page_key.hpp"
#include "shell/host/single_instance.hpp"
#include "shell/host/test_control.hpp"
#include "shell/host/web_host.hpp"
#include "shell/nosandbox.hpp"
#include "shell/render_mode.hpp"
#include "shell/router.hpp"
#include "shell/watchdog.hpp"
#include "shell/window_policy.hpp"

namespace {

constexpr int kStartupFailure = 101;
constexpr std::size_t kConfigThreadStack = 8u << 20;

struct ConfigCheck {
  bool ok = false;
  std::string error;
};

// The configuration and the embedded pages are checked once, before any window exists, so a
// broken build stops here with its own exit code instead of showing an empty window.
void* check_config(void* out) {
  auto* result = static_cast<ConfigCheck*>(out);
  const ql::AppConfig& config = ql::app_config();
  if (!ql::validate_config(config, &result->error)) return nullptr;
  const ql::EmbeddedAsset* page = ql::find_asset("/" + config.main_window.page);
  if (!page || !ql::decompress_asset(*page)) {
    result->error = "embedded page /" + config.main_window.page + " is missing or damaged";
    return nullptr;
  }
  result->ok = true;
  return nullptr;
}

bool run_config_thread(ConfigCheck& result) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConfigThreadStack);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, check_config, &result) == 0;
  pthread_attr_destroy(&attributes);
  if (started) pthread_join(thread, nullptr);
  return started;
}

gboolean on_terminate_signal(gpointer app) {
  static_cast<ql::App*>(app)->exit(0);
  return G_SOURCE_REMOVE;
}

// Restores, shows and focuses the main window when a second start hands over to us.
void bring_to_front(ql::host::PageWindow& window) {
  window.unminimize();
  window.show();
  window.present();
  window.focus_view();
}

}  // namespace

int main(int argc, char** argv) {
  XInitThreads();
  // Changes the environment, so before any other thread; and before the first web view, which
  // reads it.
  const ql::RenderChoice rendering =
      ql::choose_render_mode(ql::render_environment(), ql::platform::list_gl_devices);
  ql::apply_render_choice(rendering);
  ql::limit_openmp_to_one_thread();
  ql::wait_for_restarted_parent();
  ql::install_glib_log_writer();
  ql::debug_log(std::string("rendering: ") +
                (rendering.mode == ql::RenderMode::cpu ? "cpu" : "gpu") + " (" + rendering.reason +
                ")");
  const std::vector<std::string> arguments(argv, argv + argc);
  const ql::AppConfig& config = ql::app_config();

  if (ql::host::try_bring_existing_instance(config)) return 0;

  const ql::SandboxChoice sandbox = ql::decide_sandbox();

  auto client = ql::HttpClient::create();
  if (!client) {
    std::fprintf(stderr, "Quorlin: fatal: http client: %s\n", client.error().message.c_str());
    return kStartupFailure;
  }

  ConfigCheck check;
  if (!run_config_thread(check)) {
    std::fputs("Quorlin: fatal: unable to create thread with 8MiB stack\n", stderr);
    return kStartupFailure;
  }
  if (!check.ok) {
    std::fprintf(stderr, "Quorlin: failed to create the generated application context: %s\n",
                 check.error.c_str());
    return kStartupFailure;
  }

  g_set_prgname(config.package_name.c_str());
  g_set_application_name(config.product_name.c_str());
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("Quorlin: fatal: running the application failed: cannot open the display\n", stderr);
    return kStartupFailure;
  }
  ql::mark_main_thread();
  ql::host::install_app_icons();

  int exit_code = 0;
  ql::host::WebHost host(config, sandbox == ql::SandboxChoice::sandboxed,
                         ql::host::load_page_key(config));
  ql::App app(config, std::move(client).value(), host, [&exit_code](int code) {
    exit_code = code;
    gtk_main_quit();
  });
  host.set_command_handler(
      [&app](ql::CommandCall call) { return ql::invoke_handler(app, std::move(call)); });

  ql::host::PageWindow* main_window = host.create_window(config.main_window);
  main_window->set_activate_handler(bring_to_front);
  host.set_window_event_handler([&app](const std::string& label, ql::WindowEvent event) {
    return ql::on_window_event(app, label, event);
  });
  host.set_closed_handler([&app](const std::string& label) {
    if (label == "main") app.exit(0);  // closes for real only on the way out
  });

  g_unix_signal_add(SIGTERM, on_terminate_signal, &app);
  g_unix_signal_add(SIGINT, on_terminate_signal, &app);

#if QUORLIN_TEST_HOOKS
  std::unique_ptr<ql::host::TestControl> control;
  if (const char* path = std::getenv("QL_TEST_CONTROL"); path && *path)
    control = ql::host::start_test_control(host, path);
#endif

  const ql::host::DesktopHandles desktop = ql::host::app_setup(app, arguments);
  gtk_main();
  return exit_code;
}
