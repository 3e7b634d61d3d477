#pragma once
#include <cstdint>

namespace ql {

// Wall-clock milliseconds since 1970-01-01 UTC, truncated; 0 for a clock set before that.
std::uint64_t now_ms();

// later - earlier with a floor at zero, for a wall clock that may have been set back.
inline std::uint64_t elapsed_ms(std::uint64_t later, std::uint64_t earlier) {
  return later > earlier ? later - earlier : 0;
}

// Whether a span of `length` ms that began at `start` still runs at `now`. A start after now
// means the wall clock was set back since: how long ago the span began is unknown, and taking
// it for "just now" would stretch the span by however far the clock went back (hours, when a
// clock kept in local time is put right). So it counts as run out.
inline bool span_runs(std::uint64_t start, std::uint64_t now, std::uint64_t length) {
  return start <= now && now - start < length;
}

// The same for a span of `length` ms kept by its end `until`: it runs while now is before the
// end, unless the end lies further off than the whole length (set before the clock went back).
inline bool span_runs_until(std::uint64_t until, std::uint64_t now, std::uint64_t length) {
  return now < until && until - now <= length;
}

}  // namespace ql
