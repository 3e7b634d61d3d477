#pragma once
// JSON helpers shared by the command readers and the event bridge.
#include <nlohmann/json.hpp>
#include <string>

namespace ql {

using json = nlohmann::json;                  // members sorted by name (generic values)
using ordered_json = nlohmann::ordered_json;  // members in declared order (own records)

// How a reader names the value it found: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string json_kind_text(const json& value);

// "invalid type: <kind>, expected <expected>"
std::string invalid_type_text(const json& found, const std::string& expected);

// Serialises a value for a page: invalid UTF-8 (clipboard, OCR) is replaced instead of
// throwing, and U+2028/U+2029 are escaped so the text is safe inside any script context.
std::string to_page_json(const json& value);
std::string to_page_json(const ordered_json& value);

}  // namespace ql
