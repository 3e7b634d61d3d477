/*
 * Reads the records of a storage file and writes records into a new one. Reading tries SQLite
 * first and, if that stops anywhere before the table's end, drops what it had and hands the file's
 * raw bytes to the page reader. Writing creates the file itself, then fills it through SQLite in
 * one transaction. The table statement that a reading carries can be passed to the write, so the
 * new table keeps the old one's form.
 */
#include "app/storage_records.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/sqlite_handles.hpp"
#include "core/concat.hpp"
#include "core/unique_fd.hpp"

namespace ql {
namespace {

namespace fs = std::filesystem;

// As WebKit makes the table when it finds none.
constexpr const char* kWebKitTable =
    "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON "
    "CONFLICT FAIL)";
// More than any origin's storage holds (its quota is about 5 MB of text, twice that in UTF-16).
constexpr std::uintmax_t kLargestFile = 256u << 20;

// The whole table through SQLite, or none when SQLite stops before its end.
std::optional<TableReading> read_whole_with_sqlite(const fs::path& file) {
  // SQLite can hand out a handle even when the open fails, so the handle gets its owner before the
  // result is looked at.
  sqlite3* raw = nullptr;
  const int opened =
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  SqliteDb db(raw);
  if (opened != SQLITE_OK) return std::nullopt;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.get(), "SELECT key, value FROM ItemTable", -1, &statement, nullptr) !=
      SQLITE_OK)
    return std::nullopt;
  SqliteStatement rows(statement);
  TableReading reading;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(rows.get())) == SQLITE_ROW) {
    // The text is asked for before its length, so the byte count is that of the UTF-8 form. A NULL
    // column or an empty blob gives a null pointer, which becomes an empty string.
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 0));
    const int key_bytes = sqlite3_column_bytes(rows.get(), 0);
    const auto* value = static_cast<const char*>(sqlite3_column_blob(rows.get(), 1));
    const int value_bytes = sqlite3_column_bytes(rows.get(), 1);
    reading.rows.push_back({key ? std::string(key, key_bytes) : std::string(),
                            value ? std::string(value, value_bytes) : std::string()});
  }
  // Three rows read and then an error count as nothing: a partial list must not pass for the whole
  // table.
  if (step != SQLITE_DONE) return std::nullopt;
  // A failure here keeps the rows and leaves the statement empty, which table_statement answers
  // with WebKit's own.
  if (sqlite3_prepare_v2(
          db.get(), "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'ItemTable'", -1,
          &statement, nullptr) == SQLITE_OK) {
    SqliteStatement schema(statement);
    if (sqlite3_step(schema.get()) == SQLITE_ROW && sqlite3_column_text(schema.get(), 0))
      reading.statement = reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 0));
  }
  return reading;
}

Result<std::string> file_bytes(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return fail(concat("read ", file.string(), ": ", ec.message()));
  if (size > kLargestFile) return fail(concat("read ", file.string(), ": too large"));
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in && !in.eof()) return fail(concat("read ", file.string(), ": ", std::strerror(errno)));
  return bytes.str();
}

bool run(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The file's own statement when it is one statement that makes ItemTable; WebKit's else.
std::string table_statement(sqlite3* db, const std::string& statement) {
  // The closing space is part of the match: "CREATE TABLE ItemTable2 (" falls back to WebKit's
  // statement.
  constexpr std::string_view kStart = "CREATE TABLE ItemTable ";
  if (!statement.starts_with(kStart)) return kWebKitTable;
  sqlite3_stmt* prepared = nullptr;
  const char* tail = nullptr;
  // Preparing compiles the first statement without running it and sets the tail to what follows. A
  // lone ";" after it passes, a second statement does not.
  if (sqlite3_prepare_v2(db, statement.c_str(), -1, &prepared, &tail) != SQLITE_OK)
    return kWebKitTable;
  SqliteStatement owned(prepared);
  return tail && std::string_view(tail).find_first_not_of(" \t\r\n;") == std::string_view::npos
             ? statement
             : kWebKitTable;
}

// An early return leaves the transaction open, so nothing is committed and the caller removes the
// file.
Result<void> fill(sqlite3* db, const std::string& statement, const std::vector<TableRow>& rows) {
  auto failure = [&] { return fail(sqlite3_errmsg(db)); };
  if (!run(db, "BEGIN") || !run(db, table_statement(db, statement).c_str())) return failure();
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO ItemTable (key, value) VALUES (?, ?)", -1, &raw,
                         nullptr) != SQLITE_OK)
    return failure();
  SqliteStatement insert(raw);
  for (const TableRow& row : rows) {
    // SQLITE_STATIC makes no copy, so the rows must stay unchanged while the statement uses them.
    sqlite3_bind_text(insert.get(), 1, row.key.data(), static_cast<int>(row.key.size()),
                      SQLITE_STATIC);
    sqlite3_bind_blob(insert.get(), 2, row.value.data(), static_cast<int>(row.value.size()),
                      SQLITE_STATIC);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) return failure();
    // Without the reset, the next row's binds would be refused.
    sqlite3_reset(insert.get());
  }
  if (!run(db, "COMMIT")) return failure();
  return {};
}

}  // namespace

Result<TableReading> read_storage_records(const fs::path& file) {
  if (auto whole = read_whole_with_sqlite(file)) return std::move(*whole);
  QL_TRY_ASSIGN(const std::string bytes, file_bytes(file));
  return read_key_value_table(bytes, kStorageTable);
}

Result<void> write_storage_records(const fs::path& file, const std::string& statement,
                                   const std::vector<TableRow>& rows) {
  {
    // Made here, private to the user, so that SQLite opens a file nothing else holds.
    UniqueFd made(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // A name already taken ends here, before the cleanup below, so an existing file is not
    // removed.
    if (!made.ok()) return fail(concat("create ", file.string(), ": ", std::strerror(errno)));
  }
  // The connection lives inside this lambda, so it is gone before the cleanup deletes its files.
  Result<void> filled = [&]() -> Result<void> {
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    SqliteDb db(raw);
    if (opened != SQLITE_OK) return fail(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened));
    return fill(db.get(), statement, rows);
  }();
  if (!filled) {
    std::error_code ec;
    fs::remove(file, ec);
    fs::remove(file.string() + "-journal", ec);
    return fail(concat("write ", file.string(), ": ", filled.error().message));
  }
  return {};
}

}  // namespace ql
