// Replies in a charset of two-byte code units: a unit that is no character (a surrogate
// without its partner, a byte left over at the end) reads as one U+FFFD, and every unit after
// it still reads as the character it is.
#include "core/text_charset.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ql {
namespace {

struct Utf16Case {
  const char* what;
  const char* charset;
  std::string bytes;
  std::string text;
};

TEST(TextCharset, AUtf16UnitThatIsNoCharacterReadsAsOneReplacement) {
  const Utf16Case cases[] = {
      {"whole text, little-endian", "UTF-16LE", std::string("\x60\x4F\x7D\x59", 4), "你好"},
      {"whole text, big-endian", "utf-16be", std::string("\x4F\x60\x59\x7D", 4), "你好"},
      {"lone high surrogate, little-endian", "UTF-16LE",
       std::string("a\0\x3D\xD8"
                   "b\0c\0",
                   8),
       "a\uFFFD"
       "bc"},
      {"lone high surrogate, big-endian", "UTF-16BE", std::string("\0a\xD8\x3D\0b\0c", 8),
       "a\uFFFD"
       "bc"},
      {"lone low surrogate, little-endian", "UTF-16LE", std::string("a\0\x00\xDC\x60\x4F", 6),
       "a\uFFFD你"},
      {"lone low surrogate, big-endian", "UTF-16BE", std::string("\0a\xDC\x00\x4F\x60", 6),
       "a\uFFFD你"},
      {"two lone surrogates in a row", "UTF-16LE",
       std::string("\x00\xDC\x00\xDC"
                   "a\0",
                   6),
       "\uFFFD\uFFFD"
       "a"},
      {"a pair still reads as one character", "UTF-16LE",
       std::string("\x3D\xD8\x00\xDE"
                   "a\0",
                   6),
       "\U0001F600a"},
      {"high surrogate at the end, little-endian", "UTF-16LE", std::string("a\0\x3D\xD8", 4),
       "a\uFFFD"},
      {"high surrogate at the end, big-endian", "UTF-16BE", std::string("\0a\xD8\x3D", 4),
       "a\uFFFD"},
      {"odd trailing byte, little-endian", "UTF-16LE", std::string("a\0b\0c", 5), "ab\uFFFD"},
      {"odd trailing byte, big-endian", "UTF-16BE", std::string("\0a\0b\0", 5), "ab\uFFFD"},
      {"byte-order mark, then a lone surrogate", "utf-16",
       std::string("\xFF\xFE"
                   "a\0\x00\xDC"
                   "b\0",
                   8),
       "a\uFFFD"
       "b"},
  };
  for (const Utf16Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text_as_utf8(c.bytes, c.charset), c.text);
  }
}

// Charsets of one-byte units still lose only the byte that is no character.
TEST(TextCharset, AStrayByteOfANarrowCharsetReadsAsOneReplacement) {
  EXPECT_EQ(text_as_utf8("\xC4\xE3\xFF"
                         "a",
                         "GBK"),
            "你\uFFFD"
            "a");
  EXPECT_EQ(text_as_utf8("a\xFF"
                         "b",
                         ""),
            "a\uFFFD"
            "b");
}

}  // namespace
}  // namespace ql
