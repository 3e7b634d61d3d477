// The reader of a damaged storage file's own pages: every row of a sound file, with any page
// size, text encoding and values long enough to overflow their page; the rows that still read
// when the header is overwritten, the file is cut short or a page of it is damaged, and the
// keys of the rows that did not.
#include "app/sqlite_table_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "storage_fixture.hpp"

namespace ql {
namespace {

namespace fs = std::filesystem;

// Sorted, so the reader's row order does not matter; a vector rather than a set, so a row read
// twice would still fail the comparison.
test::StorageItems rows_of(const TableReading& reading) {
  test::StorageItems items;
  for (const TableRow& row : reading.rows) items.emplace_back(row.key, row.value);
  std::sort(items.begin(), items.end());
  return items;
}

// Keys sort as text, k10 before k2, which differs from the order numbered_items makes them in.
test::StorageItems sorted(test::StorageItems items) {
  std::sort(items.begin(), items.end());
  return items;
}

class TableReader : public ::testing::Test {
 protected:
  fs::path file() const { return dir_ / "store.localstorage"; }
  Result<TableReading> read() const {
    return read_key_value_table(test::read_file(file()), "ItemTable");
  }
  test::TempDir dir_;
};

TEST_F(TableReader, ReadsEveryRowOfASoundOrHeaderlessFile) {
  struct Case {
    const char* name;
    const char* pragmas;
    std::size_t value_bytes;
    bool zero_header;
  };
  // Values meant to overflow exceed the page size, as 3000 bytes do on 1024-byte pages and 70000
  // on 65536. The last three rows lose the header, where SQLite records the page size, so the
  // reader has to find it without.
  const Case cases[] = {
      {"small values", "", 100, false},
      {"values over several overflow pages", "", 9000, false},
      {"1 KiB pages", "PRAGMA page_size=1024;", 3000, false},
      {"64 KiB pages", "PRAGMA page_size=65536;", 70000, false},
      {"UTF-16 text", "PRAGMA encoding='UTF-16le';", 500, false},
      {"header zeroed", "", 9000, true},
      {"header zeroed, 1 KiB pages", "PRAGMA page_size=1024;", 3000, true},
      {"header zeroed, 8 KiB pages", "PRAGMA page_size=8192;", 20000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // write_storage creates ItemTable, which would fail on the file left by the previous row, and
    // page_size has to be set before the database has content.
    fs::remove(file());
    const auto items = test::numbered_items(60, c.value_bytes);
    test::write_storage(file(), items, c.pragmas);
    if (c.zero_header) test::overwrite(file(), 0, 100, '\0');
    const auto reading = read();
    ASSERT_TRUE(reading) << reading.error().message;
    EXPECT_EQ(rows_of(*reading), sorted(items));
    EXPECT_TRUE(reading->unread_keys.empty());
    EXPECT_FALSE(reading->pages_missing);
    EXPECT_EQ(reading->statement.rfind("CREATE TABLE ItemTable (key TEXT", 0), 0u)
        << reading->statement;
  }
}

TEST_F(TableReader, AFileCutShortGivesTheRowsOnItsPagesAndNamesTheRest) {
  // Written first, the short records sit on the first pages, as the settings do.
  auto items = test::numbered_items(4, 300);
  const auto long_items = test::numbered_items(40, 7000);
  // Starting at 4 leaves k0 to k3 to the short records: 4 of 300 bytes, then 36 of 7000, 40
  // different keys in all.
  for (std::size_t i = 4; i < long_items.size(); ++i) items.push_back(long_items[i]);
  test::write_storage(file(), items);
  fs::resize_file(file(), fs::file_size(file()) / 2);

  const auto reading = read();
  ASSERT_TRUE(reading) << reading.error().message;
  EXPECT_TRUE(reading->pages_missing);
  const auto read_rows = rows_of(*reading);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(std::find(read_rows.begin(), read_rows.end(), items[i]), read_rows.end())
        << items[i].first;
  }
  std::set<std::string> seen;
  for (const auto& row : read_rows) {
    // The pair holds key and value, so a value cut off in the middle would match no item.
    EXPECT_NE(std::find(items.begin(), items.end(), row), items.end())
        << "read whole or not at all";
    seen.insert(row.first);
  }
  EXPECT_LT(read_rows.size(), items.size());
  EXPECT_FALSE(reading->unread_keys.empty()) << "the index and the cut rows name some";
  for (const std::string& key : reading->unread_keys) {
    // A key counts as read or as unread, not both, and one reported unread must have been written.
    EXPECT_FALSE(seen.contains(key)) << key;
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const auto& i) {
      return i.first == key;
    })) << key;
  }
}

TEST_F(TableReader, ADamagedIndexPageLosesNoRow) {
  const auto items = test::numbered_items(30, 200);
  test::write_storage(file(), items);
  const int page = test::index_root_page(file());
  // index_root_page gives 0 when it finds no index, and page 1 holds the schema; neither may go on
  // to the overwrite.
  ASSERT_GT(page, 1);
  // Pages count from 1, so page 3 would start at byte 8192. The index holds copies of the keys;
  // the rows themselves are in the table's own pages.
  test::overwrite(file(), (page - 1) * 4096, 4096, '\x5a');
  const auto reading = read();
  ASSERT_TRUE(reading);
  EXPECT_EQ(rows_of(*reading), sorted(items));
  EXPECT_FALSE(reading->pages_missing);
}

TEST_F(TableReader, WhatIsNoDatabaseDoesNotRead) {
  for (const std::string& bytes :
       {std::string(), std::string("plain text"), std::string(8192, 'x')}) {
    test::write_file(file(), bytes);
    EXPECT_FALSE(read()) << bytes.size();
  }
  // A table without rows still reads; a table name the schema does not list is an error.
  test::write_storage(dir_ / "other.db", {});
  EXPECT_TRUE(read_key_value_table(test::read_file(dir_ / "other.db"), "ItemTable"));
  EXPECT_FALSE(read_key_value_table(test::read_file(dir_ / "other.db"), "OtherTable"));
}

}  // namespace
}  // namespace ql
