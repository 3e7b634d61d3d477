#pragma once
// UTF-8 text the one way the whole program reads it. A byte that does not begin a well-formed
// sequence (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF; a sequence
// cut short counts too) is one scalar of its own and reads as U+FFFD. It is never white
// space, so trimming stops at it, and it counts as one scalar wherever scalars are counted.
// Functions that cut or trim keep the bytes they keep as they were; the ones that build new
// text write U+FFFD in its place.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

struct Utf8Scalar {
  char32_t value = 0;      // U+FFFD for an invalid byte
  std::size_t length = 1;  // bytes taken: 1 to 4
  bool valid = true;
};

// The scalar that starts at byte `at` (at < text.size()).
Utf8Scalar decode_utf8_at(std::string_view text, std::size_t at);

// Every scalar of the text with where it came from, in order.
std::vector<Utf8Scalar> utf8_scalars(std::string_view text);
std::vector<char32_t> decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t scalar);
std::string encode_utf8(const std::vector<char32_t>& scalars);

bool is_valid_utf8(std::string_view text);
// The text with every invalid byte replaced by U+FFFD.
std::string repair_utf8(std::string_view text);

// The Unicode White_Space set: the ASCII blanks, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t scalar);

// Letters, digits and punctuation of the Latin script (ASCII, Latin-1, the Latin extensions),
// the characters whose words are set apart by spaces. Full-width forms are not among them.
bool is_latin(char32_t scalar);

// The ASCII character a full-width form stands for ("，" → ","); any other character as it is.
char32_t ascii_form(char32_t scalar);

std::string trim_white_space(std::string_view text);
std::string trim_white_space_end(std::string_view text);

std::size_t count_scalars(std::string_view text);
// The first `count` scalars, or the whole text when it is shorter.
std::string first_scalars(std::string_view text, std::size_t count);

// How an error text quotes a value it names: the first kExcerptScalars scalars, and "…" when
// there was more. The whole of a huge value would go into every refusal, log line and answer
// that carries the text.
inline constexpr std::size_t kExcerptScalars = 64;
std::string excerpt_for_message(std::string_view text);

}  // namespace ql
