// Process entry: hand over to a running instance, decide the web view's launch options,
// build the shared HTTP client and the state, check the configuration, then run the loop.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/assets.hpp"
#include "app/config.hpp"
#include "app/page_key.hpp"
#include "app/window_catalogue.hpp"
#include "core/concat.hpp"
#include "core/debug_log.hpp"
#include "core/environment.hpp"
#include "core/environment_settling.hpp"
#include "core/main_loop.hpp"
#include "core/openmp_limit.hpp"
#include "core/page_fonts.hpp"
#include "features.hpp"
#include "host/test_control.hpp"
#include "host/web_host.hpp"
#include "platform/x11/gl_devices.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "shell/app_setup.hpp"
#include "shell/links.hpp"
#include "shell/nosandbox.hpp"
#include "shell/render_mode.hpp"
#include "shell/single_instance.hpp"
#include "shell/web_view_watchdog.hpp"
#include "shell/window_policy.hpp"

namespace {

constexpr int kStartupFailure = 101;
constexpr std::size_t kConfigThreadStack = 8u << 20;

// The configuration and the embedded pages are checked once, before any window exists, so a
// broken build stops here with its own exit code instead of showing an empty window.
ql::Result<void> check_config(const ql::AppConfig& config) {
  QL_TRY(ql::validate_config(config));
  const ql::EmbeddedAsset* page = ql::find_asset("/" + config.main_window.page);
  if (!page || !ql::decompress_asset(*page))
    return ql::fail("embedded page /" + config.main_window.page + " is missing or damaged");
  return {};
}

struct ConfigCheck {
  const ql::AppConfig& config;
  ql::Result<void> result;
};

void* run_config_check(void* check) {
  auto* job = static_cast<ConfigCheck*>(check);
  job->result = check_config(job->config);
  return nullptr;
}

// The check runs on a thread of its own with a large stack, as the setup's own code would.
bool run_config_thread(ConfigCheck& check) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConfigThreadStack);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, run_config_check, &check) == 0;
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

// What the start settled in its own environment, for what comes after.
struct SettledStart {
  // Why the sandbox cannot run this start, when no runtime folder stands in.
  std::optional<std::string> sandbox_unusable;
  // The folder of the pages' fontconfig file, when FONTCONFIG_FILE names it.
  std::optional<std::filesystem::path> page_font_folder;
};

// Before any other thread, and before the toolkit and WebKit read them: a runtime folder WebKit's
// sandbox cannot use is replaced, a session bus address that leads nowhere is dropped, and the
// pages' fontconfig file is named.
SettledStart settle_start_environment(const ql::AppConfig& config) {
  const ql::Environment before = ql::Environment::of_process();
  ql::SettledEnvironment settled = ql::settle_environment(before);
  ql::PageFontConfig fonts = ql::prepare_page_font_config(before, config.identifier);
  ql::debug_log(fonts.note);
  if (fonts.change) settled.changes.push_back(std::move(*fonts.change));
  for (const ql::EnvironmentChange& change : settled.changes)
    ql::debug_log(ql::concat("environment: ", change.reason, "; ",
                             change.value ? ql::concat(change.name, "=", *change.value)
                                          : ql::concat(change.name, " unset")));
  ql::apply_environment_changes(settled.changes);
  return {std::move(settled.sandbox_unusable), std::move(fonts.folder)};
}

}  // namespace

int main(int argc, char** argv) {
  ql::platform::x11::init_threads();
  ql::platform::x11::X11Desktop desktop;
  ql::limit_openmp_to_one_thread();
  ql::wait_for_restarted_parent();
  ql::install_glib_log_writer();
  const std::vector<std::string> arguments(argv, argv + argc);
  const ql::AppConfig& config = ql::app_config();

  // Decided before anything else, so two starts at once never both run. The lock lives as
  // long as the program.
  const ql::InstanceClaim instance = ql::claim_single_instance(config, desktop.window_system());
  if (instance.handed_over) return 0;
  if (instance.holder_unresponsive) return ql::kNoHandOverExitCode;
  const SettledStart settled = settle_start_environment(config);

  // Not before the hand-over: a start that only wakes the running instance opens no GPU
  // driver. Changes the environment, so before any other thread; and before the first web
  // view, which reads it.
  const ql::RenderChoice rendering =
      ql::choose_render_mode(ql::render_environment(), ql::platform::list_gl_devices);
  ql::apply_render_choice(rendering);
  ql::debug_log(ql::concat("rendering: ", rendering.mode == ql::RenderMode::cpu ? "cpu" : "gpu",
                           " (", rendering.reason, ")"));
  const ql::SandboxChoice sandbox = ql::decide_sandbox(settled.sandbox_unusable);
  // From here on the environment stays as it is; what is configured through it reads this.
  const ql::Environment environment = ql::Environment::of_process();
  // The desktop's secret store may take seconds (a keyring started on demand, one without a
  // login keyring): asked now, beside the rest of the start, and answered on the loop. The
  // windows are built meanwhile; their pages load once the keys are known.
  const auto page_keys = ql::PageKeysLookup::start(config, desktop.secrets());

  auto client = ql::HttpClient::create();
  if (!client) {
    std::fprintf(stderr, "Quorlin: fatal: http client: %s\n", client.error().message.c_str());
    return kStartupFailure;
  }

  ConfigCheck check{config, {}};
  if (!run_config_thread(check)) {
    std::fputs("Quorlin: fatal: unable to create thread with 8MiB stack\n", stderr);
    return kStartupFailure;
  }
  if (!check.result) {
    std::fprintf(stderr, "Quorlin: failed to create the generated application context: %s\n",
                 check.result.error().message.c_str());
    return kStartupFailure;
  }

  g_set_prgname(config.package_name.c_str());
  g_set_application_name(config.product_name.c_str());
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("Quorlin: fatal: running the application failed: cannot open the display\n", stderr);
    return kStartupFailure;
  }
  ql::mark_main_thread();
  desktop.window_system().set_default_icons(ql::embedded_icon_images());

  int exit_code = 0;
  ql::host::WebHost host(config, sandbox == ql::SandboxChoice::sandboxed, ql::inspector_enabled(),
                         page_keys, settled.page_font_folder, desktop.speech(),
                         desktop.window_system());
  ql::App app(config, std::move(client).value(), host, desktop, [&exit_code](int code) {
    exit_code = code;
    gtk_main_quit();
  });
  if (auto wired = ql::add_feature_commands(app.commands(), environment); !wired) {
    std::fprintf(stderr, "Quorlin: fatal: %s\n", wired.error().message.c_str());
    return kStartupFailure;
  }
  host.set_command_handler(
      [&app](ql::CommandCall call) { return ql::dispatch(app, std::move(call)); });

  host.set_link_handler([&app](const std::string& uri) { ql::open_link(app, uri); });

  ql::host::PageWindow* main_window = host.create_window(config.main_window);
  const auto activation = desktop.window_system().listen_for_activation(
      main_window->window(), [main_window] { bring_to_front(*main_window); });
  host.set_window_event_handler([&app](const std::string& label, ql::WindowEvent event) {
    return ql::on_window_event(app, label, event);
  });
  host.set_closed_handler([&app](const std::string& label) {
    if (label == ql::kMainWindow) app.exit(0);  // closes for real only on the way out
  });

  // A closed terminal (SIGHUP) ends the program the way a quit does, not in mid-step.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_terminate_signal, &app);

#if QUORLIN_TEST_HOOKS
  std::unique_ptr<ql::host::TestControl> control;
  if (const char* path = std::getenv("QL_TEST_CONTROL"); path && *path)
    control = ql::host::start_test_control(host, path);
#endif

  const ql::DesktopHandles handles = ql::app_setup(app, arguments);
  gtk_main();
  return exit_code;
}
