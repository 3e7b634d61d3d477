#pragma once
// The line a program writes to its output when its pages have their first answer from native
// code, with the time on the monotonic clock; the start-up benchmark reads it back, from the
// program and from its bare window alike. Header only, so the bare window links nothing more.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/number_text.hpp"

namespace ql {

inline constexpr std::string_view kFirstPageAnswerMark = "startup: first page answer at ";

// The line for a time in microseconds of the monotonic clock (g_get_monotonic_time,
// CLOCK_MONOTONIC), written in milliseconds.
inline std::string first_page_answer_line(std::int64_t monotonic_us) {
  return std::string(kFirstPageAnswerMark) +
         fixed_decimals(static_cast<double>(monotonic_us) / 1000.0, 3) + " ms";
}

// The milliseconds of the first such line in a program's output.
inline std::optional<double> first_page_answer_ms(std::string_view output) {
  const auto at = output.find(kFirstPageAnswerMark);
  if (at == std::string_view::npos) return std::nullopt;
  return leading_decimal(output.substr(at + kFirstPageAnswerMark.size()));
}

}  // namespace ql
