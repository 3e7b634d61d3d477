/*
 * Converts the translation records from and to JSON. read_tsettings sends each member it finds
 * through one lambda, which uses read_string for the strings and read_glossary_items for the
 * glossary, and that in turn reads element by element. The first error ends the reading and is
 * handed up unchanged, so a caller gets a whole record or a reason, not a half-filled one. to_json
 * goes the other way for the result.
 */
#include "translate/records.hpp"

#include <array>
#include <string_view>

namespace ql {
namespace {

Result<std::string> read_string(const json& value) {
  if (!value.is_string()) return fail(invalid_type_text(value, "a string"));
  return value.get<std::string>();
}

// A missing member stays empty, so {"src": "a"} and ["a"] both give an empty dst. A member that is
// present must be a string; null is refused too.
Result<TGlossaryItem> read_glossary_item(const json& value) {
  TGlossaryItem item;
  std::array<std::string*, 2> members = {&item.src, &item.dst};
  if (value.is_object()) {
    constexpr std::array<std::string_view, 2> names = {"src", "dst"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      auto it = value.find(names[i]);
      if (it == value.end()) continue;
      auto text = read_string(*it);
      if (!text) return text.error();
      *members[i] = std::move(text).value();
    }
    return item;
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < members.size() && i < value.size(); ++i) {
      auto text = read_string(value[i]);
      if (!text) return text.error();
      *members[i] = std::move(text).value();
    }
    // The length is checked after the elements, so [1, "b", "c"] is refused for the type of 1 and
    // not for its length of 3.
    if (value.size() > members.size()) return fail(too_many_elements_text(value.size()));
    return item;
  }
  return fail(invalid_type_text(value, "struct TGlossaryItem"));
}

// The eight string members in declared order; the glossary comes ninth.
constexpr std::array<std::string_view, 8> kStringMembers = {
    "engine",    "sourceLang", "targetLang",  "deeplKey",
    "openaiKey", "openaiBase", "openaiModel", "profile"};
// 8 + 1 = 9. Indexes 0 to 7 are the strings and index 8 is the glossary, in objects and arrays
// alike.
constexpr std::size_t kMemberCount = kStringMembers.size() + 1;

// The order must stay that of kStringMembers, since both are used with the same index. The
// pointers lead into s and are good only while s stays where it is.
std::array<std::string*, 8> string_members(TSettings& s) {
  return {&s.engine,    &s.sourceLang, &s.targetLang,  &s.deeplKey,
          &s.openaiKey, &s.openaiBase, &s.openaiModel, &s.profile};
}

}  // namespace

std::string too_many_elements_text(std::size_t count) {
  return "invalid length " + std::to_string(count) + ", expected fewer elements in array";
}

ordered_json to_json(const TranslateResult& result) {
  ordered_json out = ordered_json::object();
  out["text"] = result.text;
  out["detected"] = result.detected;
  out["engine"] = result.engine;
  // When unset, the key is left out rather than sent as null.
  if (result.translatedChars) out["translatedChars"] = *result.translatedChars;
  return out;
}

// One bad element refuses the whole list.
Result<std::vector<TGlossaryItem>> read_glossary_items(const json& value) {
  if (!value.is_array()) return fail(invalid_type_text(value, "a sequence"));
  std::vector<TGlossaryItem> items;
  items.reserve(value.size());
  for (const json& element : value) {
    auto item = read_glossary_item(element);
    if (!item) return item.error();
    items.push_back(std::move(item).value());
  }
  return items;
}

Result<TSettings> read_tsettings(const json& value) {
  TSettings settings;
  auto members = string_members(settings);
  auto read_member = [&](std::size_t index, const json& member) -> Result<void> {
    if (index < members.size()) {
      auto text = read_string(member);
      if (!text) return text.error();
      *members[index] = std::move(text).value();
    } else {
      auto glossary = read_glossary_items(member);
      if (!glossary) return glossary.error();
      settings.glossary = std::move(glossary).value();
    }
    return {};
  };

  if (value.is_object()) {
    // Goes by declared order, not by the order in the JSON: if engine and glossary are both wrong,
    // the error is the one for engine.
    for (std::size_t i = 0; i < kMemberCount; ++i) {
      std::string_view name = i < members.size() ? kStringMembers[i] : "glossary";
      auto it = value.find(name);
      if (it == value.end()) continue;
      if (auto read = read_member(i, *it); !read) return read.error();
    }
    return settings;
  }
  if (value.is_array()) {
    // A shorter array leaves the remaining members empty: ["a", "b"] sets engine and sourceLang.
    // An array of ten is refused after its first nine were read without error.
    for (std::size_t i = 0; i < kMemberCount && i < value.size(); ++i) {
      if (auto read = read_member(i, value[i]); !read) return read.error();
    }
    if (value.size() > kMemberCount) return fail(too_many_elements_text(value.size()));
    return settings;
  }
  return fail(invalid_type_text(value, "struct TSettings"));
}

}  // namespace ql
