#pragma once
// DeepL with the user's own key: the key picks the free or the pro host.
#include <string>

#include "translate/engine_support.hpp"

namespace ql {

void translate_deepl(const EngineContext& ctx, const std::string& text, const std::string& target,
                     const TSettings& settings, EngineDone done);
EngineResult translate_deepl(const EngineContext& ctx, const std::string& text,
                             const std::string& target, const TSettings& settings);

// "zh"/"zh-CN"/"zh-TW" → "ZH", "en" → "EN-US", else the part before "-" upper-cased.
std::string deepl_target_lang(const std::string& target);

// True for a key that ends exactly in ":fx" (DeepL's free keys).
bool is_deepl_free_key(const std::string& key);

}  // namespace ql
