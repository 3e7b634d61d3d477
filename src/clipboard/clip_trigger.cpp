#include "clipboard/clip_trigger.hpp"

namespace ql {
namespace {

constexpr std::uint64_t kSameCopyMs = 55;
constexpr std::uint64_t kDoubleCopyMinMs = 60;
constexpr std::uint64_t kDoubleCopyMaxMs = 680;

}  // namespace

TriggerChange ClipTrigger::observe(const std::string& text, std::uint64_t now_ms) {
  TriggerChange change;
  const bool same = text == ref_text_;
  if (tracking_) {
    const std::uint64_t since = now_ms >= ref_time_ ? now_ms - ref_time_ : 0;
    if (same && since < kSameCopyMs) {
      change.ignored = true;
      return change;
    }
    change.double_copy = same && since >= kDoubleCopyMinMs && since <= kDoubleCopyMaxMs;
  }
  change.changed = !same;
  tracking_ = true;
  ref_text_ = text;
  ref_time_ = now_ms;
  return change;
}

}  // namespace ql
