#pragma once
// What the storage file on disk holds of one page record, read beside WebKit while it runs.
// A page's write reaches the file later, from WebKit's network process, and is lost when that
// process ends first or the disk takes nothing then; the page compares what it wrote with
// what is here, by a digest both sides compute over the text's UTF-16 code units.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ql {

struct StoredItem {
  bool present = false;
  std::string digest;  // of the value; empty when absent
  std::string text;    // the value, when it was asked for
};

// The digest the pages compute too (`textDigest` in ui/store.js): two 32-bit multiplicative
// hashes and the length, as "hhhhhhhhhhhhhhhh:length".
std::string utf16_digest(std::u16string_view units);

// The record under `key` in the local-storage file below the web data folder, read-only and
// with its write-ahead log (a write WebKit committed is there before it is copied into the
// file). Absent when no file or no such record exists yet.
Result<StoredItem> read_stored_item(const std::filesystem::path& data_folder, std::string_view key,
                                    bool with_text);

}  // namespace ql
