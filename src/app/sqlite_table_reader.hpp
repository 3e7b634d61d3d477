#pragma once
// Reads the rows of one key-value table from the bytes of an SQLite database file, without
// SQLite: for a file SQLite itself refuses (cut short, its header overwritten, some of its
// pages damaged). It walks the table's b-tree from the root the schema on the first page
// names, keeps every row it reads whole and steps over pages that are past the file's end or
// not shaped as b-tree pages. A header that does not read leaves the page size to be found
// from the first page's own layout. What it reads is the database file alone, not a
// write-ahead log beside it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ql {

struct TableRow {
  std::string key;    // the first column, as UTF-8
  std::string value;  // the second column's bytes, as stored
};

struct TableReading {
  // Rows read whole, in the table's order.
  std::vector<TableRow> rows;
  // Keys the file still names (in the table's index, or at the start of a row whose value
  // is cut off) whose rows did not read; in the order found, each once.
  std::vector<std::string> unread_keys;
  // Some page of the table did not read: rows may be gone without a name.
  bool pages_missing = false;
  // The statement that made the table, as the schema keeps it.
  std::string statement;
};

// table: the table's name in the schema ("ItemTable"); its rows' first column is text. Fails
// when the schema on the first page does not read or names no such table.
Result<TableReading> read_key_value_table(std::string_view file, std::string_view table);

}  // namespace ql
