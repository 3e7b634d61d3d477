// What a value carries, as the argument readers bound it, and how a refusal names a value.
#include "core/json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ql {
namespace {

TEST(JsonPayloadBytes, CountsStringsAndNamesAndOneForEveryOtherValue) {
  struct Case {
    const char* text;
    std::size_t bytes;
  };
  for (const Case& c : {Case{R"("")", 0}, Case{R"("abc")", 3}, Case{R"("字")", 3}, Case{"null", 1},
                        Case{"true", 1}, Case{"-12345.5e10", 1}, Case{"[]", 1}, Case{"{}", 1},
                        Case{R"(["ab", 1, null])", 1 + 2 + 1 + 1},
                        Case{R"({"key": "value", "n": [true]})", 1 + 3 + 5 + 1 + 1 + 1}}) {
    EXPECT_EQ(json_payload_bytes(json::parse(c.text)), c.bytes) << c.text;
  }
}

TEST(JsonPayloadBytes, NestingOfAnyDepthIsCountedWithoutRecursion) {
  constexpr std::size_t kDepth = 200000;  // far deeper than a thread's stack would take
  const json value = json::parse(std::string(kDepth, '[') + std::string(kDepth, ']'));
  EXPECT_EQ(json_payload_bytes(value), kDepth);
}

TEST(JsonKindText, AStringIsNamedByItsBeginning) {
  EXPECT_EQ(json_kind_text(json("short \"q\"")), R"(string "short \"q\"")");
  EXPECT_EQ(invalid_type_text(json(std::string(10u << 20, 'x')), "a boolean"),
            "invalid type: string \"" + std::string(64, 'x') + "…\", expected a boolean");
}

}  // namespace
}  // namespace ql
