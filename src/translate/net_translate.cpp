#include "translate/net_translate.hpp"

#include "app/args.hpp"
#include "core/clock.hpp"
#include "translate/dispatch.hpp"
#include "translate/records.hpp"

namespace ql {

void net_translate(App& app, CommandCall call) {
  using SettingsArg = arg::Record<TSettings, read_tsettings>;
  run_command(
      call,
      [&app](const std::string& text, const TSettings& settings) -> Result<ordered_json> {
        AppState& state = app.state();
        if (!state.http_client) return fail("http client unavailable");
        EngineContext ctx{*state.http_client, EngineHosts::from_environment(), now_ms,
                          state.google_cooldown_until, state.youdao_cooldown_until};
        EngineResult result = translate_dispatch(ctx, text, settings);
        if (!result) return result.error();
        return to_json(result.value());
      },
      arg::key<arg::String>("text"), arg::key<SettingsArg>("settings"));
}

}  // namespace ql
