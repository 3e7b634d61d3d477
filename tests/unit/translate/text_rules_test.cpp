// Text rules the engines depend on: case mappings, form encoding, and the language-code
// mappings built on them.
#include "translate/text_rules.hpp"

#include <gtest/gtest.h>

#include <clocale>

#include "translate/deepl_engine.hpp"
#include "translate/free_engines.hpp"

namespace ql {
namespace {

// Works on UTF-8 bytes: each byte outside the kept set becomes a percent sign and two upper-case
// hex digits, so the three-byte 你 gives %E4%BD%A0. A space becomes +, and a real + has to become
// %2B so that the two stay distinct.
TEST(TextRules, FormEncodingKeepsOnlyLettersDigitsAndFourMarks) {
  const std::pair<std::string, std::string> cases[] = {
      {"Hello world", "Hello+world"},
      {"a*b-c.d_e", "a*b-c.d_e"},
      {"~!'()+&=?/#%", "%7E%21%27%28%29%2B%26%3D%3F%2F%23%25"},
      {"你好", "%E4%BD%A0%E5%A5%BD"},
      {"line\nnext\t", "line%0Anext%09"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(form_encode(text), encoded) << text;
}

TEST(TextRules, CaseMappingsWriteInvalidBytesAsReplacementCharacters) {
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the B
  // would become part of the escape.
  EXPECT_EQ(unicode_lower("A\xff"
                          "B"),
            "a\uFFFDb");
  EXPECT_EQ(unicode_upper("a\xC0\xAF"
                          "b"),
            "A\uFFFD\uFFFDB")
      << "an overlong '/' is two bad bytes";
  EXPECT_EQ(unicode_lower("\xCE\xA3\xff"), "\u03C3\uFFFD") << "U+FFFD is not a cased letter";
}

TEST(TextRules, CaseMappingsFollowUnicodeWhateverTheLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // The name is copied at once, since a later setlocale call may overwrite the string that the
  // pointer refers to.
  std::string saved = previous ? previous : "C";
  for (const char* locale : {"C", "tr_TR.UTF-8", "C.UTF-8"}) {
    std::setlocale(LC_ALL, locale);  // a missing locale leaves the previous one
    EXPECT_EQ(unicode_lower("API Key"), "api key");
    // The result depends on position: the Σ that ends the word becomes ς and the inner ones σ,
    // while the lone Σ on the next line has no letter before it and becomes σ.
    EXPECT_EQ(unicode_lower("ΟΔΥΣΣΕΥΣ"), "οδυσσευς");
    EXPECT_EQ(unicode_lower("Σ"), "σ");
    EXPECT_EQ(unicode_lower("İ"), "i\u0307");
    EXPECT_EQ(unicode_lower("ÄÖÜ Straße"), "äöü straße");
    EXPECT_EQ(unicode_upper("id"), "ID");
    EXPECT_EQ(unicode_upper("straße"), "STRASSE");
    EXPECT_EQ(unicode_upper("pt"), "PT");
  }
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  std::setlocale(LC_ALL, saved.c_str());
}

// DeepL codes are matched without regard to case and lose their region, except that plain en
// becomes EN-US. Youdao codes are matched exactly, so ZH-CN passes through unchanged. The free-key
// test wants the exact ending :fx, and a trailing space defeats it.
TEST(LanguageCodes, DeeplAndYoudaoMappings) {
  const std::pair<const char*, const char*> deepl[] = {
      {"zh", "ZH"},    {"zh-CN", "ZH"}, {"zh-TW", "ZH"}, {"zh-HK", "ZH"},
      {"ZH-CN", "ZH"}, {"en", "EN-US"}, {"en-GB", "EN"}, {"ja", "JA"},
      {"ko", "KO"},    {"pt-BR", "PT"}, {"", ""}};
  for (const auto& [code, sent] : deepl) EXPECT_EQ(deepl_target_lang(code), sent) << code;

  const std::pair<const char*, const char*> youdao[] = {
      {"zh", "zh-CHS"}, {"zh-CN", "zh-CHS"}, {"zh-TW", "zh-CHT"}, {"ja", "ja"}, {"ZH-CN", "ZH-CN"}};
  for (const auto& [code, sent] : youdao) EXPECT_EQ(youdao_target_lang(code), sent) << code;

  const std::pair<const char*, bool> keys[] = {{"abc:fx", true},   {":fx", true}, {"abc:FX", false},
                                               {"abc:fx ", false}, {"fx", false}, {"", false}};
  for (const auto& [key, free] : keys) EXPECT_EQ(is_deepl_free_key(key), free) << key;
}

}  // namespace
}  // namespace ql
