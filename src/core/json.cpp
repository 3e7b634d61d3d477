/*
 * Guards the way JSON comes in and goes out. Incoming text is scanned for nesting before the
 * parser builds anything; outgoing values are dumped compactly and then have two line separators
 * escaped. In between, a value can be weighed in bytes without recursion, or described in words
 * for a type error, where a string is first cut to an excerpt and then quoted. The functions share
 * no state.
 */
#include "core/json.hpp"

#include <charconv>
#include <cstdio>
#include <vector>

#include "core/utf8.hpp"

namespace ql {
namespace {

std::string quote_for_message(const std::string& value) {
  const std::string text = excerpt_for_message(value);
  std::string out = "\"";
  // Read as unsigned char: in a signed char, UTF-8 bytes from 0x80 up would be negative and pass
  // the c < 0x20 test below.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string float_text(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "NaN";
  std::string text(buf, end);
  // A whole number gets ".0" so that it does not read as an integer: "3" becomes "3.0". "1e+30",
  // "inf" and "nan" already hold one of the searched characters and stay as they are.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string escape_line_separators(std::string text) {
  // U+2028 and U+2029 are E2 80 A8 / E2 80 A9 in UTF-8.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// True when arrays and objects nest deeper than limit outside of strings. For text that is
// JSON this is its exact depth; for anything else the parser refuses it anyway.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so an escaped quote does not end the string and brackets
        // after it stay uncounted.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 64, the 65th level open at once ends the scan.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth > 0 test keeps a stray closing bracket from wrapping the unsigned count.
      --depth;
    }
  }
  return false;
}

}  // namespace

json parse_remote_json(std::string_view text, const json::parser_callback_t& callback) {
  if (nests_deeper_than(text, kMaxRemoteJsonDepth)) return json(json::value_t::discarded);
  // With exceptions off, a syntax error also gives a discarded value, so callers have one check
  // for both refusals.
  return json::parse(text, callback, /*allow_exceptions=*/false);
}

std::string json_kind_text(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case json::value_t::string:
      return "string " + quote_for_message(value.get_ref<const std::string&>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      return "unit value";
  }
  return "unit value";
}

// The stack holds pointers into value, so nothing is copied. {"ab":[1,"xyz"]} counts 8: the object
// 1, its name 2, the array 1, the number 1 and the string 3. An empty string adds nothing.
std::size_t json_payload_bytes(const json& value) {
  std::size_t bytes = 0;
  std::vector<const json*> open{&value};  // a stack of its own: text nests as deep as it likes
  while (!open.empty()) {
    const json& next = *open.back();
    open.pop_back();
    if (next.is_string()) {
      bytes += next.get_ref<const std::string&>().size();
      continue;
    }
    bytes += 1;
    if (next.is_object()) {
      for (auto member = next.begin(); member != next.end(); ++member) {
        bytes += member.key().size();
        open.push_back(&member.value());
      }
    } else if (next.is_array()) {
      for (const json& element : next) open.push_back(&element);
    }
  }
  return bytes;
}

std::string invalid_type_text(const json& found, const std::string& expected) {
  return "invalid type: " + json_kind_text(found) + ", expected " + expected;
}

std::string to_page_json(const json& value) {
  return escape_line_separators(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::string to_page_json(const ordered_json& value) {
  return escape_line_separators(value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

}  // namespace ql
