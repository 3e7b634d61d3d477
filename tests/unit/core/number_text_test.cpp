// Numbers written and read as text keep their point under a locale with a decimal comma.
#include "core/number_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/startup_mark.hpp"
#include "support/decimal_comma_locale.hpp"

namespace ql {
namespace {

TEST(NumberText, WrittenAndReadWithAPointWhateverTheLocale) {
  struct Written {
    double value;
    int decimals;
    const char* text;
  };
  const Written written[] = {
      {0.25, 2, "0.25"},
      {1.5, 2, "1.50"},
      {12.0, 0, "12"},
      {-0.125, 3, "-0.125"},
      {26456468.469, 3, "26456468.469"},
  };
  struct Read {
    const char* text;
    std::optional<double> value;
  };
  const Read read[] = {
      {"12.5 ms", 12.5},      {"0.25", 0.25},       {"7", 7.0},
      {"-3.5e2x", -350.0},    {"ms", std::nullopt}, {"", std::nullopt},
      {" 1.5", std::nullopt},
  };
  test::under_decimal_comma_locales([&] {
    for (const Written& w : written) {
      EXPECT_EQ(fixed_decimals(w.value, w.decimals), w.text) << w.value;
    }
    for (const Read& r : read) {
      EXPECT_EQ(leading_decimal(r.text), r.value) << '"' << r.text << '"';
    }
    // The start-up benchmark reads back the mark the program wrote under the user's locale.
    const std::string line = first_page_answer_line(26456468469);
    EXPECT_EQ(line, "startup: first page answer at 26456468.469 ms");
    EXPECT_EQ(first_page_answer_ms("rendering: cpu\n" + line + "\n"), 26456468.469);
    EXPECT_EQ(first_page_answer_ms(std::string(kFirstPageAnswerMark) + "12.5 ms"), 12.5);
  });
}

}  // namespace
}  // namespace ql
