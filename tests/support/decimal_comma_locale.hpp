#pragma once
// The locales whose C library writes a decimal comma, as gtk_init sets them for their users;
// tools/setup.sh compiles them. A test that needs one fails where it is missing rather than
// passing without having looked.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace ql::test {

inline constexpr const char* kDecimalCommaLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"};

// Runs body under each of those locales in turn (LC_ALL, as gtk_init sets it), then under
// the one the test started in again.
template <typename Body>
void under_decimal_comma_locales(Body body) {
  const char* current = std::setlocale(LC_ALL, nullptr);
  const std::string saved = current ? current : "C";
  for (const char* name : kDecimalCommaLocales) {
    SCOPED_TRACE(name);
    if (!std::setlocale(LC_ALL, name)) {
      ADD_FAILURE() << "locale " << name << " is missing: run tools/setup.sh";
      continue;
    }
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    body();
  }
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace ql::test
