#include "translate/net_translate.hpp"

#include "app/args.hpp"
#include "core/clock.hpp"
#include "translate/dispatch.hpp"
#include "translate/records.hpp"

namespace ql {

Result<ordered_json> net_translate(App& app, const EngineHosts& hosts, const std::string& text,
                                   const TSettings& settings) {
  AppState& state = app.state();
  if (!state.http_client) return fail("http client unavailable");
  EngineContext ctx{*state.http_client, hosts, now_ms, state.google_cooldown_until,
                    state.youdao_cooldown_until};
  QL_TRY_ASSIGN(TranslateResult result, translate_dispatch(ctx, text, settings));
  return to_json(result);
}

Result<void> add_translate_commands(CommandTable& table, EngineHosts hosts) {
  using SettingsArg = arg::Record<TSettings, read_tsettings>;
  return table.add({command(
      "net_translate", Runs::task,
      [hosts = std::move(hosts)](App& app, const std::string& text, const TSettings& settings) {
        return net_translate(app, hosts, text, settings);
      },
      arg::key<arg::String>("text"), arg::key<SettingsArg>("settings"))});
}

}  // namespace ql
