#pragma once
// The two engines that need no key: Google's web endpoint and Youdao's demo endpoint. Each
// refuses at once while its cool-down runs; any failure that reached the service starts it.
// Youdao is given at most YOUDAO_MAX_CHARS characters; a result of a cut text says so.
#include <cstddef>
#include <cstdint>
#include <string>

#include "translate/engine_support.hpp"

namespace ql {

inline constexpr std::uint64_t GOOGLE_COOLDOWN_MS = 600000;
inline constexpr std::uint64_t YOUDAO_COOLDOWN_MS = 120000;
inline constexpr std::size_t YOUDAO_MAX_CHARS = 5000;

inline constexpr const char* kGoogleCoolingText = "免费接口冷却中（最近连接失败，暂用备用引擎）";
inline constexpr const char* kYoudaoCoolingText = "有道极速冷却中（暂用备用引擎）";

// Start the request and return; done hears the outcome.
void translate_google_free(const EngineContext& ctx, const std::string& text,
                           const std::string& target, EngineDone done);
void translate_youdao(const EngineContext& ctx, const std::string& text, const std::string& target,
                      EngineDone done);
// The same, waited for.
EngineResult translate_google_free(const EngineContext& ctx, const std::string& text,
                                   const std::string& target);
EngineResult translate_youdao(const EngineContext& ctx, const std::string& text,
                              const std::string& target);

// Many servers and proxies refuse request lines much past 2 KB, so a text whose GET address
// would be longer is sent as the endpoint's form POST instead.
inline constexpr std::size_t GOOGLE_MAX_GET_URL_BYTES = 2048;

// The request of the Google endpoint for a text and target: a GET with the text as the last
// query pair while the address fits GOOGLE_MAX_GET_URL_BYTES, otherwise a POST to the same
// address without that pair and the form body q=TEXT.
HttpRequest google_request(const std::string& base, const std::string& text,
                           const std::string& target);
// "zh"/"zh-CN" → "zh-CHS", "zh-TW" → "zh-CHT", anything else unchanged.
std::string youdao_target_lang(const std::string& target);

}  // namespace ql
