#pragma once
// Which of many byte strings occur in a text, found in one pass over the text (Aho-Corasick):
// the time grows with the text and the patterns' total length, never with their product, so
// ten thousand glossary terms cost one walk over a megabyte of text, not ten thousand.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

class SubstringSet {
 public:
  // Equal patterns may be given more than once; each keeps its own index.
  explicit SubstringSet(const std::vector<std::string>& patterns);

  // For each pattern, by index, whether it occurs in text as a contiguous run of bytes (the
  // answer of text.find(pattern) != npos; the empty pattern occurs in every text).
  std::vector<bool> found_in(std::string_view text) const;

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  std::uint32_t child(std::uint32_t node, unsigned char byte) const;

  // The trie's edges, sorted by byte within each node: node n's are [edge_begin_[n],
  // edge_begin_[n + 1]). The root's are also kept in a table of all 256 bytes.
  std::vector<std::uint32_t> edge_begin_;
  std::vector<unsigned char> edge_byte_;
  std::vector<std::uint32_t> edge_target_;
  std::vector<std::uint32_t> root_child_;
  // The longest proper suffix of a node's string that is also a node.
  std::vector<std::uint32_t> fail_;
  // The longest proper suffix that is a whole pattern (kNone: none).
  std::vector<std::uint32_t> output_;
  std::vector<bool> terminal_;
  std::size_t terminal_count_ = 0;
  std::vector<std::uint32_t> pattern_node_;
};

}  // namespace ql
