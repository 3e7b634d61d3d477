#pragma once
// JSON helpers shared by the command readers and the event bridge.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ql {

using json = nlohmann::json;                  // members sorted by name (generic values)
using ordered_json = nlohmann::ordered_json;  // members in declared order (own records)

// How a reader names the value it found: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map". A string is quoted by its
// excerpt (excerpt_for_message).
std::string json_kind_text(const json& value);

// The deepest nesting of arrays and objects accepted in text from elsewhere. Building,
// copying and printing a value recurse once per level, and every level costs memory, so
// deeper text is refused before any of it is built.
inline constexpr std::size_t kMaxRemoteJsonDepth = 64;

// Parses text that arrives from outside the program (a server's reply). Text that is not
// JSON, or nests arrays and objects deeper than kMaxRemoteJsonDepth, gives a discarded
// value. The callback is nlohmann's parser callback (nullptr for none).
json parse_remote_json(std::string_view text, const json::parser_callback_t& callback = nullptr);

// The bytes a value carries: those of its strings and member names, and one for every other
// value (null, a boolean, a number, an array, an object). What the argument readers bound;
// counted without copying anything, nesting of any depth included.
std::size_t json_payload_bytes(const json& value);

// "invalid type: <kind>, expected <expected>"
std::string invalid_type_text(const json& found, const std::string& expected);

// Serialises a value for a page: invalid UTF-8 (clipboard, OCR) is replaced instead of
// throwing, and U+2028/U+2029 are escaped so the text is safe inside any script context.
std::string to_page_json(const json& value);
std::string to_page_json(const ordered_json& value);

}  // namespace ql
