#include "app/stored_item.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/sqlite_handles.hpp"
#include "app/web_storage.hpp"
#include "core/concat.hpp"
#include "core/utf8.hpp"

namespace ql {
namespace {

// WebKit keeps a value as the UTF-16 code units of the page's string, low byte first.
std::u16string code_units(const void* blob, int bytes) {
  const auto* data = static_cast<const unsigned char*>(blob);
  std::u16string units(static_cast<std::size_t>(bytes / 2), u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return units;
}

// A lone surrogate (a page's string may hold one) becomes U+FFFD.
std::string utf8_of(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

std::string sqlite_failure(sqlite3* db, const std::filesystem::path& file) {
  return concat("read ", file.string(), ": ", db ? sqlite3_errmsg(db) : "out of memory");
}

}  // namespace

std::string utf16_digest(std::u16string_view units) {
  std::uint32_t first = 0xdeadbeefu;
  std::uint32_t second = 0x41c6ce57u;
  for (const char16_t unit : units) {
    first = (first ^ unit) * 2654435761u;
    second = (second ^ unit) * 1597334677u;
  }
  first = (first ^ (first >> 16)) * 2246822507u;
  first ^= (second ^ (second >> 13)) * 3266489909u;
  second = (second ^ (second >> 16)) * 2246822507u;
  second ^= (first ^ (first >> 13)) * 3266489909u;
  char text[24];
  std::snprintf(text, sizeof text, "%08x%08x", second, first);
  return concat(text, ":", std::to_string(units.size()));
}

Result<StoredItem> read_stored_item(const std::filesystem::path& data_folder, std::string_view key,
                                    bool with_text) {
  const auto files = local_storage_files(data_folder);
  if (files.empty()) return StoredItem{};
  const std::filesystem::path& file = files.front();
  sqlite3* raw = nullptr;
  // Read-only: such a connection never checkpoints, truncates or drops the log WebKit writes.
  const int opened =
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  SqliteDb db(raw);
  if (opened != SQLITE_OK) return fail(sqlite_failure(db.get(), file));
  // WebKit's writer holds its lock for the moment of a commit only.
  sqlite3_busy_timeout(db.get(), 250);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.get(), "SELECT value FROM ItemTable WHERE key = ?1", -1, &statement,
                         nullptr) != SQLITE_OK) {
    // A file WebKit created but has not given its table yet holds no record.
    return std::string_view(sqlite3_errmsg(db.get())).find("no such table") !=
                   std::string_view::npos
               ? Result<StoredItem>(StoredItem{})
               : Result<StoredItem>(fail(sqlite_failure(db.get(), file)));
  }
  SqliteStatement row(statement);
  sqlite3_bind_text(row.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  const int step = sqlite3_step(row.get());
  if (step == SQLITE_DONE) return StoredItem{};
  if (step != SQLITE_ROW) return fail(sqlite_failure(db.get(), file));
  const std::u16string units =
      code_units(sqlite3_column_blob(row.get(), 0), sqlite3_column_bytes(row.get(), 0));
  StoredItem item{.present = true, .digest = utf16_digest(units), .text = {}};
  if (with_text) item.text = utf8_of(units);
  return item;
}

}  // namespace ql
