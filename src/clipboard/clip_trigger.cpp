#include "clipboard/clip_trigger.hpp"

#include "core/clock.hpp"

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
    // A previous change stamped after now was seen before the clock was set back: how long
    // ago is unknown, so it is neither the same copy nor the first of a double copy. Taken
    // for "just now", every copy of that text would be ignored until the clock caught up.
    if (same && span_runs(ref_time_, now_ms, kSameCopyMs)) {
      change.ignored = true;
      return change;
    }
    change.double_copy = same && span_runs(ref_time_ + kDoubleCopyMinMs, now_ms,
                                           kDoubleCopyMaxMs - kDoubleCopyMinMs + 1);
  }
  change.changed = !same;
  tracking_ = true;
  ref_text_ = text;
  ref_time_ = now_ms;
  return change;
}

}  // namespace ql
