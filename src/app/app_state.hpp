#pragma once
// The one record of shared native state, created by main and reached by every command,
// handler and thread. Lock-guarded members each have their own lock; nothing ever holds two.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/guarded.hpp"
#include "core/http_client.hpp"
#include "core/json.hpp"

namespace ql {

struct InplaceState {
  std::uint64_t epoch = 0;
  std::optional<json> pending;
  std::optional<std::string> text;
  std::optional<ordered_json> detail;  // OcrDetail in its own JSON form
  std::optional<std::string> error;

  ordered_json to_json() const;
};

struct AppState {
  explicit AppState(std::shared_ptr<HttpClient> client) : http_client(std::move(client)) {}

  const std::shared_ptr<HttpClient> http_client;
  Guarded<std::string> clip_mode{"double_c"};
  Guarded<std::string> self_written_clip{""};
  std::atomic<std::uint64_t> float_epoch{0};
  std::atomic<std::uint64_t> google_cooldown_until{0};
  std::atomic<std::uint64_t> youdao_cooldown_until{0};
  Guarded<InplaceState> inplace_state{InplaceState{}};
  std::atomic<bool> float_clip_watch{false};
  std::atomic<bool> quitting{false};
  std::atomic<bool> float_panel_mode{false};
};

// Process-wide values beside AppState (the only other mutable globals of the program).
extern std::atomic<bool> degraded_mode;
extern std::atomic<std::uint64_t> float_menu_opened_at;

}  // namespace ql
