#pragma once
#include <cstdint>

namespace ql {

// Wall-clock milliseconds since 1970-01-01 UTC, truncated; 0 for a clock set before that.
std::uint64_t now_ms();

// later - earlier with a floor at zero, for a wall clock that may have been set back.
inline std::uint64_t elapsed_ms(std::uint64_t later, std::uint64_t earlier) {
  return later > earlier ? later - earlier : 0;
}

}  // namespace ql
