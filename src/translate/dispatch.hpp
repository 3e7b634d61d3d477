#pragma once
// The engine chain behind net_translate: the engine the settings name, and for the free
// engines the backup chain Youdao → vendor proxy → Google.
#include <string>

#include "translate/engine_support.hpp"

namespace ql {

inline constexpr const char* kBackupSuffix = "(主引擎故障→备用)";
inline constexpr const char* kBackupSeparator = "；备用链路也不可用：";

// `targetLang`, or "zh-CN" when it is empty.
std::string target_language(const TSettings& settings);

// Starts the chain and returns; done hears the answer once the chain has one.
void translate_dispatch(const EngineContext& ctx, const std::string& text,
                        const TSettings& settings, EngineDone done);
// The same, waited for.
EngineResult translate_dispatch(const EngineContext& ctx, const std::string& text,
                                const TSettings& settings);

}  // namespace ql
