#pragma once
// Any OpenAI-compatible chat-completion service with the user's key, base and model: a
// scene prompt per profile, the glossary entries the text contains as strict rules.
#include <string>
#include <string_view>
#include <vector>

#include "translate/engine_support.hpp"

namespace ql {

struct SceneProfile {
  std::string_view prompt;
  double temperature;
};

// "academic", "developer", "ecommerce"; any other id gets the general profile.
const SceneProfile& scene_profile(const std::string& profile);

// Entries with a non-empty src and dst whose lower-cased src occurs in the lower-cased text,
// in glossary order.
std::vector<TGlossaryItem> glossary_hits(const std::vector<TGlossaryItem>& glossary,
                                         const std::string& text);

// The profile's prompt, followed by the glossary block when any entry applies.
std::string system_prompt(const SceneProfile& profile, const std::vector<TGlossaryItem>& hits);

void translate_openai(const EngineContext& ctx, const std::string& text, const std::string& target,
                      const TSettings& settings, EngineDone done);
EngineResult translate_openai(const EngineContext& ctx, const std::string& text,
                              const std::string& target, const TSettings& settings);

}  // namespace ql
