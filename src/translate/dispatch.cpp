#include "translate/dispatch.hpp"

#include <array>
#include <cstddef>
#include <memory>

#include "core/utf8.hpp"
#include "translate/deepl_engine.hpp"
#include "translate/free_engines.hpp"
#include "translate/openai_engine.hpp"
#include "translate/text_rules.hpp"
#include "translate/vendor_proxy.hpp"

namespace ql {
namespace {

using Engine = void (*)(const EngineContext&, const std::string&, const std::string&, EngineDone);

constexpr std::array<Engine, 3> kBackupChain = {translate_youdao, translate_vendor_proxy,
                                                translate_google_free};

// What the backup chain carries from one engine to the next: each callback may run after the
// caller's frame is gone.
struct BackupRun {
  EngineContext ctx;
  std::string text;
  std::string target;
  std::string primary_error;
  std::string errors;
  EngineDone done;
};

// Each backup engine runs once, strictly after the previous one ended. A free first engine
// that failed meets its own fresh cool-down here and is refused without a request.
void run_backup(std::shared_ptr<BackupRun> run, std::size_t index) {
  if (index == kBackupChain.size()) {
    run->done(fail(run->primary_error + kBackupSeparator + run->errors));
    return;
  }
  BackupRun& state = *run;
  kBackupChain[index](state.ctx, state.text, state.target,
                      [run = std::move(run), index](EngineResult result) {
                        if (result) {
                          TranslateResult backed_up = std::move(result).value();
                          backed_up.engine += kBackupSuffix;
                          run->done(std::move(backed_up));
                          return;
                        }
                        if (!run->errors.empty()) run->errors += "；";
                        run->errors += result.error().message;
                        run_backup(run, index + 1);
                      });
}

}  // namespace

std::string target_language(const TSettings& settings) {
  return settings.targetLang.empty() ? "zh-CN" : settings.targetLang;
}

void translate_dispatch(const EngineContext& ctx, const std::string& text,
                        const TSettings& settings, EngineDone done) {
  const std::string target = target_language(settings);
  // The engines that need the user's key answer alone: their failure is the answer.
  if (settings.engine == "deepl") {
    if (trim_white_space(settings.deeplKey).empty()) return done(fail("未配置 DeepL API Key"));
    return translate_deepl(ctx, text, target, settings, std::move(done));
  }
  if (settings.engine == "openai") {
    if (trim_white_space(settings.openaiKey).empty()) {
      return done(fail("未配置 AI API Key，请登录会员使用官方 AI 或在设置中填写自备 Key"));
    }
    return translate_openai(ctx, text, target, settings, std::move(done));
  }
  Engine first = translate_youdao;
  if (settings.engine == "google") first = translate_google_free;
  auto run = std::make_shared<BackupRun>(BackupRun{ctx, text, target, {}, {}, std::move(done)});
  first(ctx, text, target, [run](EngineResult result) mutable {
    if (result) {
      run->done(std::move(result));
      return;
    }
    run->primary_error = result.error().message;
    run_backup(std::move(run), 0);
  });
}

EngineResult translate_dispatch(const EngineContext& ctx, const std::string& text,
                                const TSettings& settings) {
  return wait_for_engine(
      [&](EngineDone done) { translate_dispatch(ctx, text, settings, std::move(done)); });
}

}  // namespace ql
