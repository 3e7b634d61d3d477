// Many patterns looked for in one pass give what a search for each would.
#include "core/substring_set.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ql {
namespace {

// The yardstick for the set: slot i answers for pattern i, so a repeated pattern has a slot for
// each copy. An empty pattern is found in every text, even an empty one, since find() then returns
// 0.
std::vector<bool> one_search_each(const std::vector<std::string>& patterns,
                                  const std::string& text) {
  std::vector<bool> found;
  for (const std::string& p : patterns) found.push_back(text.find(p) != std::string::npos);
  return found;
}

TEST(SubstringSet, FindsWhatASearchForEachPatternFinds) {
  struct Case {
    const char* name;
    std::vector<std::string> patterns;
    std::string text;
  };
  // Most rows aim at matches that share characters. In "abcx" the x breaks off "abcd", yet "bc",
  // "c" and "bcx" must still be found, so the search has to go on from the shorter suffix. In
  // "ushers" all patterns but "his" occur. The byte strings are given with their lengths because
  // they contain zeros.
  const std::vector<Case> cases = {
      {"overlapping", {"he", "she", "his", "hers", "ushers", "sh"}, "ushers"},
      {"suffix_of_a_longer_miss", {"abcd", "bc", "c", "bcx"}, "abcx"},
      {"prefix_only", {"abc", "ab"}, "xab"},
      {"repeated_pattern", {"cat", "cat", "dog", "cat"}, "concatenate"},
      {"pattern_is_text", {"exact"}, "exact"},
      {"longer_than_text", {"abcdef"}, "abc"},
      {"empty_pattern_and_text", {"", "a"}, ""},
      {"empty_pattern", {"", "zz"}, "abc"},
      {"at_both_ends", {"st", "nd", "start", "end"}, "start ... end"},
      {"periodic", {"aab", "aaab", "ab", "aaaa", "b"}, "aaaaaab"},
      {"nested_suffixes", {"a", "aa", "aaa", "ba", "aba"}, "cbaa"},
      {"all_bytes",
       {std::string("\0\xff", 2), std::string("\xff\0", 2), "\x80"},
       std::string("x\0\xff\0y", 5)},
      {"utf8", {"σοφια", "φι", "接口", "口"}, "an api key: 接口, σοφια"},
      {"none", {"q", "zz"}, "abc"},
      {"no_patterns", {}, "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SubstringSet(c.patterns).found_in(c.text), one_search_each(c.patterns, c.text))
        << c.name;
  }
}

// Short patterns over a small alphabet make every kind of overlap and failure chain.
TEST(SubstringSet, AgreesWithOneSearchEachOnRandomPatternsAndTexts) {
  // A fixed seed repeats the same rounds on each run with the same library, so a reported round
  // can be reproduced.
  std::mt19937 random(38);
  // Words have 0 to most letters from a, b and c, so empty patterns and empty texts are drawn as
  // well.
  const auto word = [&](std::size_t most) {
    std::string w(std::uniform_int_distribution<std::size_t>(0, most)(random), 'a');
    for (char& c : w) c = static_cast<char>('a' + std::uniform_int_distribution<int>(0, 2)(random));
    return w;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> patterns(std::uniform_int_distribution<int>(1, 40)(random));
    for (std::string& p : patterns) p = word(7);
    const std::string text = word(60);
    ASSERT_EQ(SubstringSet(patterns).found_in(text), one_search_each(patterns, text))
        << "round " << round << ", text " << text;
  }
}

// One set serves many texts: nothing of one search is left for the next.
TEST(SubstringSet, EachTextIsSearchedAfresh) {
  // In "ab" two patterns end at the same place and both must be reported, while the third slot,
  // true for the text before, must be false again.
  const SubstringSet set({"ab", "b", "xyz"});
  EXPECT_EQ(set.found_in("xyz"), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(set.found_in("ab"), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(set.found_in(""), (std::vector<bool>{false, false, false}));
}

}  // namespace
}  // namespace ql
