#pragma once
// The line a program writes to its output when its pages have their first answer from native
// code, with the time on the monotonic clock; the start-up benchmark reads it back, from the
// program and from its bare window alike. Header only, so the bare window links nothing more.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace ql {

inline constexpr std::string_view kFirstPageAnswerMark = "startup: first page answer at ";

// The line for a time in microseconds of the monotonic clock (g_get_monotonic_time,
// CLOCK_MONOTONIC), written in milliseconds.
inline std::string first_page_answer_line(std::int64_t monotonic_us) {
  char number[32];
  std::snprintf(number, sizeof number, "%.3f", static_cast<double>(monotonic_us) / 1000.0);
  return std::string(kFirstPageAnswerMark) + number + " ms";
}

// The milliseconds of the first such line in a program's output.
inline std::optional<double> first_page_answer_ms(std::string_view output) {
  const auto at = output.find(kFirstPageAnswerMark);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string rest(output.substr(at + kFirstPageAnswerMark.size(), 32));
  double ms = 0;
  if (std::sscanf(rest.c_str(), "%lf ms", &ms) != 1) return std::nullopt;
  return ms;
}

}  // namespace ql
