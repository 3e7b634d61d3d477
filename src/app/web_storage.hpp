#pragma once
// The pages' web storage on disk, as the native side sees it: where WebKit keeps it, whether
// the file it keeps can still be read, and whether its folder takes a write now. WebKit writes
// the file later, in another process, and tells the pages of no failure but the quota; a page
// learns here whether what it is about to store can reach the disk.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "core/result.hpp"

namespace ql {

// $XDG_DATA_HOME (else ~/.local/share)/<identifier>/webkit
std::filesystem::path web_data_folder(const AppConfig& config);

// The local-storage database files below the web data folder (one per origin).
std::vector<std::filesystem::path> local_storage_files(const std::filesystem::path& data_folder);

// What the start found of the storage, for the main page to say once.
struct StorageStart {
  // Copies of storage files that could not be read, moved aside under a dated name (WebKit
  // would drop such a file and start empty).
  std::vector<std::string> set_aside;
  // Of the records in those copies: the keys brought back into the new storage file, and the
  // keys the copies name whose records did not read or could not be written.
  std::vector<std::string> restored;
  std::vector<std::string> not_restored;
  // Parts of a copy did not read at all: records may be gone that no key names.
  bool some_unread = false;
  // Why the storage takes no write this run (a read-only file system, a folder not ours);
  // empty when it does.
  std::string unwritable;
};

// Run before any page starts: checks every local-storage file and moves each that does not
// read or fails SQLite's integrity check (not a database, damaged, cut short) aside with its
// journal, named "<file>.damaged-YYYYMMDD-HHMMSS", and writes what still reads of it into a
// new file in its place; then checks that the folder takes writes.
StorageStart check_web_storage_at_start(const std::filesystem::path& data_folder,
                                        std::chrono::system_clock::time_point now);

// Whether the storage can take a write of `bytes` bytes of page text now: its file opens for
// writing and its file system has room for what the database needs to write it. The error is
// the reason in the user's words (storage_refusal_text); the system's text goes to the debug
// log.
Result<void> web_storage_takes_write(const std::filesystem::path& data_folder, std::uint64_t bytes);

// Why `place` (the storage's file or folder) takes no write, for the system error `error`:
// what happened and what the user can do about it.
std::string storage_refusal_text(int error, const std::filesystem::path& place);

}  // namespace ql
