/*
 * Reads and writes UTF-8 around two steps: decode_utf8_at takes one scalar from the text and
 * append_utf8 writes one. The functions that walk a text go through the first, so they agree on
 * where a scalar begins and ends. An invalid byte is taken alone with length 1, which keeps each
 * walk moving forward and lets it resume at the very next byte.
 */
#include "core/utf8.hpp"

#include <algorithm>

namespace ql {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Reads the length from the lead's high bits; 0 means a continuation byte or 0xF8 and above. Leads
// such as 0xC0 or 0xF5 pass here and are refused by the value check in decode_utf8_at.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// The smallest value that needs each length, indexed by that length. Anything lower is an overlong
// form: C0 80 decodes to 0, below 0x80, and is refused.
constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};

}  // namespace

Utf8Scalar decode_utf8_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const Utf8Scalar invalid{kReplacement, 1, false};
  const std::size_t length = sequence_length(lead);
  // Checked before the loop, which would otherwise read past the end of a sequence cut short.
  if (length == 0 || at + length > text.size()) return invalid;
  if (length == 1) return {lead, 1, true};
  // The shifted mask leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    // Only the lead is given up, so E2 41 42 reads as U+FFFD, "A", "B".
    if ((next & 0xC0) != 0x80) return invalid;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return invalid;
  return {value, length, true};
}

std::vector<Utf8Scalar> utf8_scalars(std::string_view text) {
  std::vector<Utf8Scalar> scalars;
  scalars.reserve(text.size());
  // The step uses the scalar just pushed, so back() has an element by then.
  for (std::size_t at = 0; at < text.size(); at += scalars.back().length)
    scalars.push_back(decode_utf8_at(text, at));
  return scalars;
}

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (const Utf8Scalar& scalar : utf8_scalars(text)) out.push_back(scalar.value);
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  // Keeps the output well formed for whatever number comes in.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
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

std::string encode_utf8(const std::vector<char32_t>& scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (char32_t c : scalars) append_utf8(out, c);
  return out;
}

bool is_valid_utf8(std::string_view text) {
  const std::vector<Utf8Scalar> scalars = utf8_scalars(text);
  return std::all_of(scalars.begin(), scalars.end(), [](const Utf8Scalar& s) { return s.valid; });
}

std::string repair_utf8(std::string_view text) {
  // A valid scalar's own bytes are its UTF-8 form again; an invalid byte becomes U+FFFD.
  std::string out;
  // A first guess only: an invalid byte grows from one byte to the three of U+FFFD.
  out.reserve(text.size());
  for (const Utf8Scalar& scalar : utf8_scalars(text)) append_utf8(out, scalar.value);
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_latin(char32_t c) {
  return (c > 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF);
}

char32_t ascii_form(char32_t c) {
  // U+FF0C is 0x0B above U+FF01, and 0x21 + 0x0B is 0x2C, the comma.
  return c >= 0xFF01 && c <= 0xFF5E ? c - 0xFF01 + 0x21 : c;
}

std::string trim_white_space_end(std::string_view text) {
  // Forwards, so the cut always lands on a scalar boundary.
  std::size_t keep = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Scalar scalar = decode_utf8_at(text, at);
    at += scalar.length;
    // The end moves only past something worth keeping: in "a  b  " it is 1 after "a", stays there
    // over the blanks and jumps to 4 after "b".
    if (!scalar.valid || !is_white_space(scalar.value)) keep = at;
  }
  return std::string(text.substr(0, keep));
}

std::string trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const Utf8Scalar scalar = decode_utf8_at(text, start);
    if (!scalar.valid || !is_white_space(scalar.value)) break;
    start += scalar.length;
  }
  return trim_white_space_end(text.substr(start));
}

std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) at += decode_utf8_at(text, at).length;
  return count;
}

std::string first_scalars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  // Advances by whole scalars, so the cut never splits a character.
  for (std::size_t n = 0; n < count && at < text.size(); ++n) at += decode_utf8_at(text, at).length;
  return std::string(text.substr(0, at));
}

std::string excerpt_for_message(std::string_view text) {
  std::string excerpt = first_scalars(text, kExcerptScalars);
  // The excerpt is a prefix of the text's own bytes, so fewer bytes means that something was cut
  // off.
  if (excerpt.size() < text.size()) excerpt += "…";
  return excerpt;
}

}  // namespace ql
