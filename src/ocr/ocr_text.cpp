/*
 * Converts between UTF-8 and Unicode scalars, classifies characters and trims text. Decoding and
 * trimming both rest on read_scalar, which checks each sequence and reports 0 for a bad one;
 * decode_utf8 then emits a replacement character, while trim_white_space treats the byte as text
 * to keep.
 */
#include "ocr/ocr_text.hpp"

namespace ql::ocr {
namespace {

// Length of the valid UTF-8 sequence at s[i] and its scalar, or 0 for an invalid byte.
std::size_t read_scalar(std::string_view s, std::size_t i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, and is caught before its missing bytes
  // are read.
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E4 B8 AD goes from 0x4 to 0x138 to 0x4E2D.
    value = (value << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, surrogates and values beyond Unicode: C0 AF would give 0x2F, below the
  // minimum of 0x80 for two bytes.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  return length;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_latin(char32_t c) {
  return (c > 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF);
}

char32_t ascii_form(char32_t c) {
  // Full-width forms lie at a fixed distance from ASCII, so U+FF21 becomes 0x41, the letter A.
  return c >= 0xFF01 && c <= 0xFF5E ? c - 0xFF01 + 0x21 : c;
}

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t n = read_scalar(text, i, c);
    out.push_back(n == 0 ? U'\uFFFD' : c);
    // Skips one byte after an error, so a truncated E4 B8 yields two replacement characters.
    i += n == 0 ? 1 : n;
  }
  return out;
}

// Does not check its input: surrogates or values above 0x10FFFF would come out as invalid UTF-8.
std::string encode_utf8(const std::vector<char32_t>& scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (char32_t c : scalars) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    const std::size_t n = read_scalar(text, begin, c);
    if (n == 0 || !is_white_space(c)) break;
    begin += n;
  }
  // Scan forwards so the end lands on a scalar boundary.
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    char32_t c = 0;
    const std::size_t n = read_scalar(text, i, c);
    i += n == 0 ? 1 : n;
    // end moves past each scalar that is not white space, so inner spaces survive: " a b " gives
    // begin 1 and end 4. If all is white space, end stays at begin and the result is empty.
    if (n == 0 || !is_white_space(c)) end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

// Each invalid byte counts as one scalar.
std::size_t count_scalars(std::string_view text) {
  return decode_utf8(text).size();
}

}  // namespace ql::ocr
