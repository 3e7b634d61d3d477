#include "core/startup_mark.hpp"

#include <gtest/gtest.h>

namespace ql {
namespace {

// The benchmark finds the line among whatever else the program wrote, and only a whole one.
TEST(StartupMark, TheLineIsReadBackFromAProgramsOutput) {
  const std::string line = first_page_answer_line(26456468469);
  EXPECT_EQ(line, "startup: first page answer at 26456468.469 ms");
  struct Case {
    const char* name;
    std::string output;
    std::optional<double> ms;
  };
  const Case cases[] = {
      {"among_other_lines", "rendering: cpu\n" + line + "\nfloat: ready\n", 26456468.469},
      {"first_of_two", line + "\n" + first_page_answer_line(99000000) + "\n", 26456468.469},
      {"absent", "rendering: cpu\n", std::nullopt},
      {"cut_short", std::string(kFirstPageAnswerMark), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ms = first_page_answer_ms(c.output);
    ASSERT_EQ(ms.has_value(), c.ms.has_value());
    if (ms) {
      EXPECT_DOUBLE_EQ(*ms, *c.ms);
    }
  }
}

}  // namespace
}  // namespace ql
