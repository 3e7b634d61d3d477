#pragma once
// UTF-8 text helpers for recognised text: Unicode white space, scalar counts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ql::ocr {

// The Unicode White_Space set.
bool is_white_space(char32_t c);

// Letters, digits and punctuation of the Latin script (ASCII, Latin-1, the Latin extensions),
// the characters whose words are set apart by spaces. Full-width forms are not among them.
bool is_latin(char32_t c);

// The ASCII character a full-width form stands for ("，" → ","); any other character as it is.
char32_t ascii_form(char32_t c);

// The text's scalar values; an invalid byte reads as U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view text);
std::string encode_utf8(const std::vector<char32_t>& scalars);

// The text without Unicode white space at either end.
std::string trim_white_space(std::string_view text);

// Number of scalar values (invalid bytes count one each).
std::size_t count_scalars(std::string_view text);

}  // namespace ql::ocr
