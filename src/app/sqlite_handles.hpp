#pragma once
// Owners of SQLite's handles: a connection closes and a statement finalises when its owner
// goes.
#include <sqlite3.h>

#include <memory>

namespace ql {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

}  // namespace ql
