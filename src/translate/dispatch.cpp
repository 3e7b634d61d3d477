#include "translate/dispatch.hpp"

#include <array>

#include "core/utf8.hpp"
#include "translate/deepl_engine.hpp"
#include "translate/free_engines.hpp"
#include "translate/openai_engine.hpp"
#include "translate/text_rules.hpp"
#include "translate/vendor_proxy.hpp"

namespace ql {
namespace {

using Engine = EngineResult (*)(const EngineContext&, const std::string&, const std::string&);

// Each backup engine runs once, strictly after the previous one ended. A free first engine
// that failed meets its own fresh cool-down here and is refused without a request.
EngineResult run_backup_chain(const EngineContext& ctx, const std::string& text,
                              const std::string& target, const std::string& primary_error) {
  constexpr std::array<Engine, 3> chain = {translate_youdao, translate_vendor_proxy,
                                           translate_google_free};
  std::string errors;
  for (Engine engine : chain) {
    EngineResult result = engine(ctx, text, target);
    if (result) {
      TranslateResult backed_up = std::move(result).value();
      backed_up.engine += kBackupSuffix;
      return backed_up;
    }
    if (!errors.empty()) errors += "；";
    errors += result.error().message;
  }
  return fail(primary_error + kBackupSeparator + errors);
}

}  // namespace

std::string target_language(const TSettings& settings) {
  return settings.targetLang.empty() ? "zh-CN" : settings.targetLang;
}

EngineResult translate_dispatch(const EngineContext& ctx, const std::string& text,
                                const TSettings& settings) {
  const std::string target = target_language(settings);
  // The engines that need the user's key answer alone: their failure is the answer.
  if (settings.engine == "deepl") {
    if (trim_white_space(settings.deeplKey).empty()) return fail("未配置 DeepL API Key");
    return translate_deepl(ctx, text, target, settings);
  }
  if (settings.engine == "openai") {
    if (trim_white_space(settings.openaiKey).empty()) {
      return fail("未配置 AI API Key，请登录会员使用官方 AI 或在设置中填写自备 Key");
    }
    return translate_openai(ctx, text, target, settings);
  }
  Engine first = settings.engine == "google" ? translate_google_free : translate_youdao;
  EngineResult result = first(ctx, text, target);
  if (result) return result;
  return run_backup_chain(ctx, text, target, result.error().message);
}

}  // namespace ql
