#pragma once
// When a clipboard change is a request: the memory of the previous change and the rule that
// tells a double copy (the same text again, 60 to 680 ms later) from a new text. Pure: the
// watcher hands in the time it observed each change.
#include <cstdint>
#include <string>

namespace ql {

struct TriggerChange {
  bool ignored = false;      // a repeat within 55 ms: the same copy seen twice
  bool changed = false;      // a text other than the previous change's
  bool double_copy = false;  // the previous change's text, copied again in time
  bool fires() const { return changed || double_copy; }
};

class ClipTrigger {
 public:
  // `start_text`: what the clipboard held when watching began.
  explicit ClipTrigger(std::string start_text) : ref_text_(std::move(start_text)) {}

  // A text change observed at `now_ms`. The memory moves on before any later filter runs.
  TriggerChange observe(const std::string& text, std::uint64_t now_ms);

 private:
  bool tracking_ = false;
  std::string ref_text_;
  std::uint64_t ref_time_ = 0;
};

}  // namespace ql
