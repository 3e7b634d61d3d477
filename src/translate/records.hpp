#pragma once
// The records of net_translate as the pages send and receive them, and their readers.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

struct TGlossaryItem {
  std::string src;
  std::string dst;
};

// Every member may be missing; a missing member is empty.
struct TSettings {
  std::string engine;
  std::string sourceLang;
  std::string targetLang;
  std::string deeplKey;
  std::string openaiKey;
  std::string openaiBase;
  std::string openaiModel;
  std::string profile;
  std::vector<TGlossaryItem> glossary;
};

struct TranslateResult {
  std::string text;
  std::string detected;
  std::string engine;
  // Set when the engine was given only the first this many characters (Unicode scalar values)
  // of a longer text, so the page can say that the translation covers only that part.
  std::optional<std::size_t> translatedChars;
};

// {"text", "detected", "engine"} in this order, then "translatedChars" when it is set.
ordered_json to_json(const TranslateResult& result);

// `settings` as an object (members by exact name, others ignored) or as an array in member
// order; the error is the reason text of the refusal.
Result<TSettings> read_tsettings(const json& value);

// The `glossary` member: an array whose elements are objects {src, dst} or arrays [src, dst].
Result<std::vector<TGlossaryItem>> read_glossary_items(const json& value);

// "invalid length N, expected fewer elements in array"
std::string too_many_elements_text(std::size_t count);

}  // namespace ql
