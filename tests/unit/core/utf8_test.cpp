// The one reading of UTF-8: white space, cuts and counts by scalar, and what an invalid byte
// becomes everywhere.
#include "core/utf8.hpp"

#include <gtest/gtest.h>

namespace ql {
namespace {

TEST(Utf8, TrimsUnicodeWhiteSpace) {
  const std::string ideographic = "\u3000", nbsp = "\u00a0", nel = "\u0085";
  EXPECT_EQ(trim_white_space(" \t" + ideographic + "key" + nbsp + nel + "\n"), "key");
  EXPECT_EQ(trim_white_space(ideographic + nbsp), "");
  EXPECT_EQ(trim_white_space_end("  text \n\n" + ideographic), "  text");
  EXPECT_EQ(trim_white_space_end("a\u200bb"), "a\u200bb") << "a zero-width space is no blank";
  // 0x200A ends the run of blanks that begins at 0x2000; 0x200B, tested below, lies just past it
  // and must stay in the text.
  for (char32_t blank : {0x1680u, 0x2000u, 0x200Au, 0x2028u, 0x2029u, 0x202Fu, 0x205Fu})
    EXPECT_TRUE(is_white_space(blank)) << static_cast<unsigned>(blank);
  for (char32_t other : {0x200Bu, 0x180Eu, 0xFEFFu, 0xFFFDu, 0x1Fu})
    EXPECT_FALSE(is_white_space(other)) << static_cast<unsigned>(other);
}

TEST(Utf8, CutsByScalarsNotBytes) {
  std::string cjk;
  for (int i = 0; i < 6000; ++i) cjk += "字";
  // 字 takes three bytes, so the cut keeps 15000 of the 18000 bytes.
  EXPECT_EQ(first_scalars(cjk, 5000).size(), 5000u * 3);
  EXPECT_EQ(first_scalars("ab😀c", 3), "ab😀");
  EXPECT_EQ(first_scalars("short", 5000), "short");
  EXPECT_EQ(count_scalars("ab😀c字"), 5u);
}

TEST(Utf8, AnExcerptKeepsSixtyFourScalarsAndMarksTheCut) {
  const std::string a64(64, 'a');
  std::string cjk65;
  for (int i = 0; i < 65; ++i) cjk65 += "字";
  struct Case {
    std::string text, excerpt;
  };
  // The mark appears only when something was cut: 64 scalars come back as they are, the 65th gives
  // way to "…". In the last case 63 letters and the emoji make 64, so just the z goes.
  for (const Case& c :
       {Case{"", ""}, Case{"short", "short"}, Case{a64, a64}, Case{a64 + "b", a64 + "…"},
        Case{std::string(100u << 20, 'x'), std::string(64, 'x') + "…"},
        Case{cjk65, cjk65.substr(0, 64 * 3) + "…"},  // never half a character
        Case{std::string(63, 'a') + "😀z", std::string(63, 'a') + "😀…"}}) {
    // The failure message is held to 80 bytes because one case is 100 MiB long.
    EXPECT_EQ(excerpt_for_message(c.text), c.excerpt) << c.text.substr(0, 80);
  }
}

// Each case: the text, its scalars as decoded, and whether it is valid.
TEST(Utf8, EveryByteThatStartsNoWellFormedSequenceIsOneReplacementCharacter) {
  struct Case {
    std::string text;
    std::u32string scalars;
  };
  // The count goes by bytes, not by broken sequences: E5 AD cut short gives two replacements,
  // where a decoder that replaces a whole broken prefix at once would give one.
  const Case cases[] = {
      {"a\x80z", U"a\uFFFDz"},                            // a lone continuation byte
      {"\xE5\xAD", U"\uFFFD\uFFFD"},                      // a sequence cut short
      {"\xE5\xADx", U"\uFFFD\uFFFDx"},                    // ... and one broken by a lead byte
      {"\xC0\xA0", U"\uFFFD\uFFFD"},                      // an overlong blank
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},            // an overlong slash
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xFF\xFE", U"\uFFFD\uFFFD"},
      {"\xF0\x9F\x98\x80\xE5\xAD\x97", U"😀字"},
  };
  for (const Case& c : cases) {
    const std::vector<char32_t> decoded = decode_utf8(c.text);
    EXPECT_EQ(std::u32string(decoded.begin(), decoded.end()), c.scalars) << c.text;
    EXPECT_EQ(count_scalars(c.text), c.scalars.size()) << c.text;
    // No case holds a real U+FFFD in its text, so one among the expected scalars means that a byte
    // was invalid. A case with a genuine U+FFFD would break this test for validity.
    const bool valid = c.scalars.find(U'\uFFFD') == std::u32string::npos;
    EXPECT_EQ(is_valid_utf8(c.text), valid) << c.text;
    std::string repaired;
    // The expected repair is the expected scalars written back: "a\x80z" becomes a, the three
    // bytes of U+FFFD, and z.
    for (char32_t s : c.scalars) append_utf8(repaired, s);
    EXPECT_EQ(repair_utf8(c.text), repaired) << c.text;
    EXPECT_TRUE(is_valid_utf8(repair_utf8(c.text))) << c.text;
  }
}

TEST(Utf8, TrimmingStopsAtAnInvalidByteAndKeepsItAsItWas) {
  EXPECT_EQ(trim_white_space(" \xff \t"), "\xff");
  EXPECT_EQ(trim_white_space("\xC0\xA0x\xC0\xA0"), "\xC0\xA0x\xC0\xA0")
      << "an overlong blank is no blank";
  // Only the space goes; the two bytes of the unfinished sequence stay raw, not replaced.
  EXPECT_EQ(trim_white_space_end("ab\xE5\xAD "), "ab\xE5\xAD");
  // The first three bytes are one scalar and the stray E5 counts as the second, so the cut falls
  // before AD and copies E5 unchanged.
  EXPECT_EQ(first_scalars("\xE5\xAD\x97\xE5\xAD", 2), "\xE5\xAD\x97\xE5");
}

TEST(Utf8, EncodingWritesReplacementForWhatIsNoScalar) {
  // A surrogate and a value past U+10FFFF each turn into U+FFFD, while U+10FFFF itself, the
  // highest scalar, is encoded.
  EXPECT_EQ(encode_utf8({U'a', 0xD800, 0x110000, 0x10FFFF}), "a\uFFFD\uFFFD\U0010FFFF");
}

}  // namespace
}  // namespace ql
