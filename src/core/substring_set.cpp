/*
 * Builds a trie of the patterns, packs its edges into flat arrays and links each node to its
 * longest suffix in the trie. The search only reads these tables: it walks the text once,
 * following suffix links where no edge fits. Node 0 is the root and stands for the empty string.
 * Hits are noted by node and turned into answers by pattern index at the end.
 */
#include "core/substring_set.hpp"

#include <algorithm>
#include <unordered_map>

namespace ql {
namespace {

// With the node above the low eight bits, sorted keys group the edges by node and order them by
// byte, as the binary search in child() needs.
std::uint64_t edge_key(std::uint32_t node, unsigned char byte) {
  return (static_cast<std::uint64_t>(node) << 8) | byte;
}

}  // namespace

SubstringSet::SubstringSet(const std::vector<std::string>& patterns) {
  // The trie, first as a map of edges, then laid out by node.
  std::unordered_map<std::uint64_t, std::uint32_t> edges;
  std::uint32_t nodes = 1;
  pattern_node_.reserve(patterns.size());
  for (const std::string& pattern : patterns) {
    std::uint32_t node = 0;
    for (const char c : pattern) {
      // An edge already there is reused, so common prefixes share nodes: "ab" and "ac" make nodes
      // 0 to 3.
      const auto [at, added] =
          edges.try_emplace(edge_key(node, static_cast<unsigned char>(c)), nodes);
      if (added) ++nodes;
      node = at->second;
    }
    pattern_node_.push_back(node);
  }
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted(edges.begin(), edges.end());
  edges = {};
  std::sort(sorted.begin(), sorted.end());
  edge_begin_.assign(nodes + 1, 0);
  edge_byte_.reserve(sorted.size());
  edge_target_.reserve(sorted.size());
  for (const auto& [key, target] : sorted) {
    // Counts go one place up, so the running sum below turns them into starts: for "ab" and "ac",
    // 0 1 2 0 0 becomes 0 1 3 3 3, and node 1 has edges 1 and 2.
    ++edge_begin_[(key >> 8) + 1];
    edge_byte_.push_back(static_cast<unsigned char>(key & 0xFF));
    edge_target_.push_back(target);
  }
  for (std::uint32_t n = 0; n < nodes; ++n) edge_begin_[n + 1] += edge_begin_[n];
  root_child_.assign(256, kNone);
  for (std::uint32_t e = edge_begin_[0]; e < edge_begin_[1]; ++e)
    root_child_[edge_byte_[e]] = edge_target_[e];

  terminal_.assign(nodes, false);
  for (const std::uint32_t node : pattern_node_) terminal_[node] = true;
  // Equal patterns share a node and count once here, so the search's countdown can reach zero.
  terminal_count_ = static_cast<std::size_t>(std::count(terminal_.begin(), terminal_.end(), true));

  // Suffix links, breadth first: a node's suffix is found from its parent's.
  fail_.assign(nodes, 0);
  output_.assign(nodes, kNone);
  std::vector<std::uint32_t> queue;
  queue.reserve(nodes);
  for (std::uint32_t e = edge_begin_[0]; e < edge_begin_[1]; ++e) queue.push_back(edge_target_[e]);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t node = queue[head];
    const std::uint32_t suffix = fail_[node];
    // A suffix is shorter than its node, so breadth-first order has already settled its output_.
    // The root is left out, as the search handles the empty pattern apart.
    output_[node] = terminal_[suffix] && suffix != 0 ? suffix : output_[suffix];
    for (std::uint32_t e = edge_begin_[node]; e < edge_begin_[node + 1]; ++e) {
      const unsigned char byte = edge_byte_[e];
      std::uint32_t back = suffix;
      std::uint32_t next = child(back, byte);
      while (next == kNone && back != 0) {
        back = fail_[back];
        next = child(back, byte);
      }
      fail_[edge_target_[e]] = next == kNone ? 0 : next;
      queue.push_back(edge_target_[e]);
    }
  }
}

std::uint32_t SubstringSet::child(std::uint32_t node, unsigned char byte) const {
  if (node == 0) return root_child_[byte];
  const auto first = edge_byte_.begin() + edge_begin_[node];
  const auto last = edge_byte_.begin() + edge_begin_[node + 1];
  const auto at = std::lower_bound(first, last, byte);
  if (at == last || *at != byte) return kNone;
  return edge_target_[static_cast<std::size_t>(at - edge_byte_.begin())];
}

std::vector<bool> SubstringSet::found_in(std::string_view text) const {
  std::vector<bool> seen(terminal_.size(), false);
  std::size_t left = terminal_count_;
  if (terminal_[0]) {  // the empty pattern
    seen[0] = true;
    --left;
  }
  std::uint32_t state = 0;
  for (std::size_t i = 0; i < text.size() && left > 0; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::uint32_t next = child(state, byte);
    // Each step back shortens the matched string, which grows by at most one byte per text byte,
    // so these steps stay linear over the whole text.
    while (next == kNone && state != 0) {
      state = fail_[state];
      next = child(state, byte);
    }
    state = next == kNone ? 0 : next;
    // Every pattern that ends here: the state's own, then its suffixes'. A node seen before
    // had all of its suffixes marked then.
    for (std::uint32_t hit = terminal_[state] ? state : output_[state];
         hit != kNone && hit != 0 && !seen[hit]; hit = output_[hit]) {
      seen[hit] = true;
      --left;
    }
  }
  std::vector<bool> found;
  found.reserve(pattern_node_.size());
  for (const std::uint32_t node : pattern_node_) found.push_back(seen[node]);
  return found;
}

}  // namespace ql
