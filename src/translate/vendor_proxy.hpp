#pragma once
// The vendor's translation proxy: the last free fall-back, never cooled down.
#include <optional>
#include <string>
#include <vector>

#include "translate/engine_support.hpp"

namespace ql {

struct ProxyResp {
  bool ok = false;
  std::string text;
  std::string detected;
  std::string engine;
  std::string message;
};

// The proxy's reply as an object or a positional array; nullopt when it is not a ProxyResp
// (no `ok`, a member of the wrong type, a member named twice, a wrong array length).
// top_level_keys are the object's member names as they arrived.
std::optional<ProxyResp> read_proxy_resp(const json& value,
                                         const std::vector<std::string>& top_level_keys);

void translate_vendor_proxy(const EngineContext& ctx, const std::string& text,
                            const std::string& target, EngineDone done);
EngineResult translate_vendor_proxy(const EngineContext& ctx, const std::string& text,
                                    const std::string& target);

}  // namespace ql
