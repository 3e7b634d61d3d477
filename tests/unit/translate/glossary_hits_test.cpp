// The glossary entries that apply to a text, found in one pass, are those the rule names: a
// non-empty src and dst, the lower-cased src a substring of the lower-cased text, in
// glossary order, equal entries each listed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "translate/openai_engine.hpp"
#include "translate/text_rules.hpp"

namespace ql {
namespace {

// The rule as written, one search per entry.
std::vector<TGlossaryItem> one_search_each(const std::vector<TGlossaryItem>& glossary,
                                           const std::string& text) {
  std::vector<TGlossaryItem> hits;
  const std::string lowered_text = unicode_lower(text);
  for (const TGlossaryItem& item : glossary) {
    if (item.src.empty() || item.dst.empty()) continue;
    if (lowered_text.find(unicode_lower(item.src)) != std::string::npos) hits.push_back(item);
  }
  return hits;
}

std::vector<std::string> lines(const std::vector<TGlossaryItem>& hits) {
  std::vector<std::string> out;
  for (const TGlossaryItem& hit : hits) out.push_back(hit.src + "=" + hit.dst);
  return out;
}

TEST(GlossaryHits, TheSameEntriesInTheSameOrderAsOneSearchPerEntry) {
  struct Case {
    const char* name;
    std::vector<TGlossaryItem> glossary;
    std::string text;
    std::vector<std::string> hits;
  };
  const std::vector<Case> cases = {
      {"overlapping_terms",
       {{"hers", "她的"}, {"she", "她"}, {"he", "他"}, {"ushers", "引座员"}, {"his", "他的"}},
       "Ushers",
       {"hers=她的", "she=她", "he=他", "ushers=引座员"}},
      {"glossary_order_not_text_order",
       {{"zeta", "z"}, {"alpha", "a"}},
       "alpha before zeta",
       {"zeta=z", "alpha=a"}},
      {"repeated_entries_and_terms",
       {{"API", "接口"}, {"api", "应用接口"}, {"API", "接口"}, {"Api", ""}},
       "an api key",
       {"API=接口", "api=应用接口", "API=接口"}},
      {"case_folds_both_ways",
       {{"api key", "密钥"}, {"KEY", "键"}},
       "AN API KEY",
       {"api key=密钥", "KEY=键"}},
      {"plain_substring", {{"cat", "猫"}, {"nate", "n"}}, "concatenate", {"cat=猫", "nate=n"}},
      {"blank_and_empty",
       {{" ", "blank"}, {"", "x"}, {"Dog", ""}, {"  ", "two"}},
       "a b",
       {" =blank"}},
      // The term is lower-cased as a string of its own: its last sigma is a final one.
      {"final_sigma",
       {{"ΟΔΥΣ", "a"}, {"ΣΕΥΣ", "b"}, {"Σ", "c"}, {"ΟΔΥΣΣ", "d"}},
       "ΟΔΥΣΣΕΥΣ",
       {"ΣΕΥΣ=b", "Σ=c"}},
      {"full_mappings",
       {{"İstanbul", "伊斯坦布尔"}, {"STRASSE", "街"}, {"Straße", "路"}},
       "i̇stanbul straße",
       {"İstanbul=伊斯坦布尔", "Straße=路"}},
      {"invalid_bytes_read_as_replacement",
       {{"\xff", "bad"}, {"a\xc0", "b"}},
       "x\xfe y",
       {"\xff=bad"}},
      {"term_longer_than_text", {{"translation", "翻译"}}, "trans", {}},
      {"empty_text", {{"a", "b"}}, "", {}},
      {"cjk",
       {{"接口", "interface"}, {"口", "mouth"}, {"接口文档", "docs"}},
       "调用接口",
       {"接口=interface", "口=mouth"}},
  };
  for (const Case& c : cases) {
    const auto hits = glossary_hits(c.glossary, c.text);
    EXPECT_EQ(lines(hits), c.hits) << c.name;
    EXPECT_EQ(lines(hits), lines(one_search_each(c.glossary, c.text))) << c.name;
  }
}

// Many terms from the text itself, in other cases and cut at other places, and terms that
// are not in it.
TEST(GlossaryHits, AgreesWithOneSearchPerEntryOnALargeGlossary) {
  const std::string text =
      "Die Übersetzung der API-Dokumentation: ΟΔΥΣΣΕΥΣ las 接口文档 und concatenated strings, "
      "Straße und İstanbul, 3.5 MB at 12 px.";
  std::mt19937 random(13);
  std::vector<TGlossaryItem> glossary;
  const std::vector<std::string> pieces = {"api",     "API-D", "ΥΣ",  "υσσ", "接口", "文档 u",
                                           "STRASSE", "ße",    "İs",  "i̇s",  "cat",  "Nated",
                                           "x",       "",      "3.5", "PX.", "zz",   "ΣΕΥΣ"};
  for (int i = 0; i < 2000; ++i) {
    const std::string& piece = pieces[random() % pieces.size()];
    glossary.push_back({piece, i % 17 == 0 ? "" : std::to_string(i)});
  }
  EXPECT_EQ(lines(glossary_hits(glossary, text)), lines(one_search_each(glossary, text)));
}

}  // namespace
}  // namespace ql
