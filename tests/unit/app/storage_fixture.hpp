#pragma once
// Storage files as WebKit writes them, made with SQLite itself for the tests of the storage
// check and of the readers of a damaged file: WebKit's one table of text keys and blob values.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace ql::test {

using StorageItems = std::vector<std::pair<std::string, std::string>>;

// `count` items "k0", "k1", … whose values are `bytes` bytes each, all different.
inline StorageItems numbered_items(int count, std::size_t bytes) {
  StorageItems items;
  for (int i = 0; i < count; ++i) {
    std::string value(bytes, static_cast<char>('a' + i % 26));
    value.replace(0, std::to_string(i).size(), std::to_string(i));
    std::string key = "k";
    key += std::to_string(i);  // not "k" + …: GCC 12 at -O3 warns falsely of an overlap there
    items.emplace_back(std::move(key), std::move(value));
  }
  return items;
}

inline void exec_sql(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message ? message : "") << " in " << sql;
}

// pragmas: run before the table is made ("PRAGMA page_size=1024;").
inline void write_storage(const std::filesystem::path& file, const StorageItems& items,
                          const std::string& pragmas = "") {
  std::filesystem::create_directories(file.parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  exec_sql(db, pragmas +
                   "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT "
                   "NULL ON CONFLICT FAIL); BEGIN;");
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO ItemTable VALUES (?, ?)", -1, &insert, nullptr),
            SQLITE_OK);
  for (const auto& [key, value] : items) {
    sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  exec_sql(db, "COMMIT;");
  sqlite3_close(db);
}

// The items of a sound storage file, read through SQLite, in key order.
inline StorageItems stored_items(const std::filesystem::path& file) {
  StorageItems items;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* rows = nullptr;
  EXPECT_EQ(
      sqlite3_prepare_v2(db, "SELECT key, value FROM ItemTable ORDER BY key", -1, &rows, nullptr),
      SQLITE_OK);
  while (rows && sqlite3_step(rows) == SQLITE_ROW) {
    items.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)),
                       std::string(static_cast<const char*>(sqlite3_column_blob(rows, 1)),
                                   sqlite3_column_bytes(rows, 1)));
  }
  sqlite3_finalize(rows);
  sqlite3_close(db);
  return items;
}

// The first page of the table's index, where SQLite keeps the keys.
inline int index_root_page(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* row = nullptr;
  sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type = 'index'", -1, &row,
                     nullptr);
  const int page = row && sqlite3_step(row) == SQLITE_ROW ? sqlite3_column_int(row, 0) : 0;
  sqlite3_finalize(row);
  sqlite3_close(db);
  return page;
}

// Overwrites `count` bytes of the file from `at` with `fill`.
inline void overwrite(const std::filesystem::path& file, std::size_t at, std::size_t count,
                      char fill) {
  std::string bytes = read_file(file);
  bytes.replace(at, count, std::string(count, fill));
  write_file(file, bytes);
}

}  // namespace ql::test
