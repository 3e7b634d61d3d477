#include "translate/net_translate.hpp"

#include "app/args.hpp"
#include "core/clock.hpp"
#include "core/debug_log.hpp"
#include "translate/dispatch.hpp"
#include "translate/records.hpp"

namespace ql {

void start_net_translate(App& app, const EngineHosts& hosts, const std::string& text,
                         const TSettings& settings, const Reply& reply) {
  AppState& state = app.state();
  if (!state.http_client) {
    reply.reject("http client unavailable");
    return;
  }
  // Replies are read on the task threads; only the transfers wait, on the network thread.
  TaskPool& tasks = app.tasks();
  EngineContext ctx{*state.http_client,
                    hosts,
                    now_ms,
                    state.google_cooldown_until,
                    state.youdao_cooldown_until,
                    [&tasks](std::function<void()> work) { tasks.post(std::move(work)); }};
  translate_dispatch(ctx, text, settings, [reply](EngineResult result) {
    if (result) {
      reply.resolve(to_json(result.value()));
    } else {
      // The page puts the HTTP client's own English in words; the text itself stays here.
      debug_log("net_translate: " + result.error().message);
      reply.reject(result.error().message);
    }
  });
}

Result<void> add_translate_commands(CommandTable& table, EngineHosts hosts) {
  using SettingsArg = arg::Record<TSettings, read_tsettings>;
  return table.add({deferred_command(
      "net_translate", Runs::task,
      [hosts = std::move(hosts)](App& app, const Reply& reply, const std::string& text,
                                 const TSettings& settings) {
        start_net_translate(app, hosts, text, settings, reply);
      },
      arg::key<arg::String>("text"), arg::key<SettingsArg>("settings"))});
}

}  // namespace ql
