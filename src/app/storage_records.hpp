#pragma once
// The records of one local-storage file as WebKit keeps them: the table ItemTable of a text key
// and the value's bytes (UTF-16 text). Read from a sound file through SQLite, and from a
// damaged one as far as its pages still read; written into a new file for WebKit to open.
#include <filesystem>
#include <string>
#include <vector>

#include "app/sqlite_table_reader.hpp"
#include "core/result.hpp"

namespace ql {

// The table WebKit keeps a page origin's local storage in.
inline constexpr std::string_view kStorageTable = "ItemTable";

// Every record of the file: through SQLite when it reads the whole table, else by the file's
// own pages (what SQLite stops at when a page is damaged, cut off or the header overwritten).
// The file is only read, and a journal beside it is left as it is.
Result<TableReading> read_storage_records(const std::filesystem::path& file);

// A new storage file at `file` (none may be there) holding the rows, its table made by
// `statement` when that is one statement making ItemTable, else as WebKit makes it. All or
// nothing: a file that could not be written whole is removed.
Result<void> write_storage_records(const std::filesystem::path& file, const std::string& statement,
                                   const std::vector<TableRow>& rows);

}  // namespace ql
