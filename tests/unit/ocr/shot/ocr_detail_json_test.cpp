// The scores of recognised blocks as the pages read them: the same digits under a locale
// with a decimal comma as under C.
#include "ocr/shot/ocr_detail_json.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/decimal_comma_locale.hpp"

namespace ql::shot {
namespace {

TEST(OcrDetailJson, ScoresKeepTheirDigitsUnderADecimalCommaLocale) {
  struct Case {
    float score;
    const char* json;
  };
  const Case cases[] = {
      {0.8f, "0.8"},
      {0.45f, "0.45"},
      {0.9876543f, "0.9876543"},
      {1.0f, "1.0"},
      {0.0f, "0.0"},
      {1e-7f, "1e-07"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  const auto check = [&] {
    for (const Case& c : cases) {
      OcrDetail detail{"a", {OcrBlock{"a", 1, 2, 3, 4, c.score}}, 10, 20, "", "image"};
      EXPECT_EQ(ocr_detail_to_json(detail)["blocks"][0]["score"].dump(), c.json) << c.score;
    }
  };
  check();
  test::under_decimal_comma_locales(check);
}

}  // namespace
}  // namespace ql::shot
