#pragma once
// Decimal numbers as text that programs read back (log lines, marks that benchmarks parse),
// written and read with a point whatever the process locale: gtk_init takes the user's
// locale, and under de_DE, fr_FR or ru_RU the C library writes and expects a comma. Header
// only, for the start-up benchmark's bare window, which links nothing of the program.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ql {

// value with exactly `decimals` digits after the point ("0.25" for 0.25 and 2).
inline std::string fixed_decimals(double value, int decimals) {
  char text[128];
  const auto written =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // Only a value of about a hundred digits does not fit; no caller has such a number.
  if (written.ec != std::errc()) return "NaN";
  return std::string(text, written.ptr);
}

// The decimal number at the start of text ("12.5 ms" gives 12.5); nothing when text does not
// start with one.
inline std::optional<double> leading_decimal(std::string_view text) {
  double value = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (read.ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace ql
