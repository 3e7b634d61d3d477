/*
 * Turns bytes into base64 text and back, three bytes to four symbols, through a 24-bit group held
 * in a 32-bit integer. Both directions rest on one alphabet: the encoder indexes it, and the
 * decoder uses an inverse table built from it at compile time. The decoder stops at the first
 * fault, so a caller gets the whole result or an error, never a part.
 */
#include "core/base64.hpp"

#include <array>
#include <cstdint>

namespace ql {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Indexed by byte value; -1 marks a byte outside the alphabet. '=' is -1 too, so the decoder must
// deal with it before the lookup.
constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 64; ++i)
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}();

std::string invalid_symbol(unsigned char c, std::size_t offset) {
  return "invalid symbol " + std::to_string(c) + " at offset " + std::to_string(offset);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Groups are rounded up: 4 bytes give (4 + 2) / 3 * 4 = 8 symbols.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits. "M" (77) splits into 19 and 16, giving "TQ==".
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    return fail("invalid input length " + std::to_string(text.size()) + " (not a multiple of 4)");
  }
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if (c == '=') {
        // Padding only at the end of the last group, and only in its last two places.
        if (!last || k < 2) return fail("invalid padding at offset " + std::to_string(i + k));
        ++pad;
        // Padding shifts as well, so the real bits end up at the top of the group.
        v <<= 6;
        continue;
      }
      if (pad > 0) return fail("invalid padding at offset " + std::to_string(i + k - 1));
      const std::int8_t value = kValues[c];
      if (value < 0) return fail(invalid_symbol(c, i + k));
      v = (v << 6) | static_cast<std::uint32_t>(value);
    }
    // Canonical form: the bits that padding leaves over must be zero.
    if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0)) {
      // "TR==" leaves 0x1000 in the low 16 bits with pad 2, so offset 0 + 3 - 2 = 1 is reported.
      return fail("invalid last symbol at offset " + std::to_string(i + 3 - pad));
    }
    out += static_cast<char>((v >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

}  // namespace ql
