// The glossary look-up of the OpenAI engine before a request: a glossary of 10 000 entries
// over a text of 1 MB, once with terms as users write them and once with terms that make a
// search per entry compare almost the whole term at every place of the text. Each is timed
// for the one-pass look-up and for a search per entry (the way it used to be done).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "translate/openai_engine.hpp"
#include "translate/text_rules.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using ql::TGlossaryItem;

std::vector<TGlossaryItem> one_search_each(const std::vector<TGlossaryItem>& glossary,
                                           const std::string& text) {
  std::vector<TGlossaryItem> hits;
  const std::string lowered_text = ql::unicode_lower(text);
  for (const TGlossaryItem& item : glossary) {
    if (item.src.empty() || item.dst.empty()) continue;
    if (lowered_text.find(ql::unicode_lower(item.src)) != std::string::npos) hits.push_back(item);
  }
  return hits;
}

struct Load {
  const char* name;
  std::vector<TGlossaryItem> glossary;
  std::string text;
};

// Words of 3 to 12 letters, some capitalised; the glossary's terms are one or two such words,
// a tenth of them taken from the text.
Load everyday(std::size_t entries, std::size_t text_bytes) {
  std::mt19937 random(7);
  const auto word = [&] {
    std::string w(3 + random() % 10, 'a');
    for (char& c : w) c = static_cast<char>('a' + random() % 26);
    if (random() % 4 == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    return w;
  };
  Load load{"everyday terms", {}, {}};
  std::vector<std::string> words;
  while (load.text.size() < text_bytes) {
    words.push_back(word());
    load.text += words.back();
    load.text += random() % 12 == 0 ? ".\n" : " ";
  }
  for (std::size_t i = 0; i < entries; ++i) {
    std::string term = i % 10 == 0 ? words[random() % words.size()] : word();
    if (random() % 3 == 0) term += " " + word();
    load.glossary.push_back({term, "译" + std::to_string(i)});
  }
  return load;
}

// A text of one letter and terms of that letter ending in another: a search per entry
// compares up to the whole term at every byte of the text and finds nothing.
Load worst(std::size_t entries, std::size_t text_bytes) {
  Load load{"worst case", {}, std::string(text_bytes, 'a')};
  for (std::size_t i = 0; i < entries; ++i) {
    load.glossary.push_back({std::string(24, 'a') + std::to_string(i) + "b", "x"});
  }
  return load;
}

double seconds_of(const std::function<std::size_t()>& run, std::size_t& hits) {
  const auto start = Clock::now();
  hits = run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t entries = 10000, text_bytes = 1 << 20, sample = 200;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const auto value = static_cast<std::size_t>(std::strtoull(argv[i + 1], nullptr, 10));
    if (flag == "--entries") entries = value;
    if (flag == "--text-bytes") text_bytes = value;
    if (flag == "--sample") sample = value;
    if (flag == "--rounds") rounds = static_cast<int>(value);
  }
  std::printf("%zu entries, text of %zu bytes, median of %d rounds\n", entries, text_bytes, rounds);
  for (Load load : {everyday(entries, text_bytes), worst(entries, text_bytes)}) {
    std::vector<double> times;
    std::size_t hits = 0;
    for (int r = 0; r < rounds; ++r) {
      times.push_back(
          seconds_of([&] { return ql::glossary_hits(load.glossary, load.text).size(); }, hits));
    }
    std::sort(times.begin(), times.end());
    const double one_pass = times[times.size() / 2];
    // What the rule costs whatever the matcher: lower-casing the text once.
    std::size_t lowered_bytes = 0;
    const double lowering =
        seconds_of([&] { return ql::unicode_lower(load.text).size(); }, lowered_bytes);
    // A search per entry on the whole glossary, or on its first `sample` entries and scaled
    // (every entry of the worst case costs the same).
    const bool sampled = load.glossary.size() > sample && load.name == std::string("worst case");
    std::vector<TGlossaryItem> part = load.glossary;
    if (sampled) part.resize(sample);
    std::size_t old_hits = 0;
    double per_entry =
        seconds_of([&] { return one_search_each(part, load.text).size(); }, old_hits);
    if (sampled) per_entry *= static_cast<double>(load.glossary.size()) / sample;
    std::printf(
        "%-15s one pass %8.3f s (lower-casing the text %.3f s), %zu hits; search per entry "
        "%8.3f s%s, %zu hits\n",
        load.name, one_pass, lowering, hits, per_entry, sampled ? " (scaled)" : "", old_hits);
  }
  return 0;
}
