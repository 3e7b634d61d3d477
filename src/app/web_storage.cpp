#include "app/web_storage.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "app/sqlite_handles.hpp"
#include "app/storage_records.hpp"
#include "core/concat.hpp"
#include "core/debug_log.hpp"
#include "core/unique_fd.hpp"
#include "core/user_folders.hpp"

namespace ql {
namespace {

namespace fs = std::filesystem;

// WebKitGTK 4.1 keeps each origin's local storage as "localstorage/<origin>.localstorage"
// below its data folder (newer layouts: ".../LocalStorage/localstorage.sqlite3").
constexpr std::string_view kStorageExtension = ".localstorage";
constexpr std::string_view kStorageFileName = "localstorage.sqlite3";

bool is_storage_file_name(const fs::path& path) {
  const std::string name = path.filename().string();
  return name == kStorageFileName ||
         (name.size() > kStorageExtension.size() && name.ends_with(kStorageExtension));
}
// The journal files SQLite keeps beside a database; they go with it when it is moved.
constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};
// Room beyond the text itself: the database's pages around a value, its write-ahead log.
constexpr std::uint64_t kWriteSlack = 256 * 1024;

bool is_damage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// SQLite's own check of every b-tree page, index pages among them. A check that cannot run for
// another reason (the file busy) finds nothing.
bool passes_quick_check(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  const int prepared = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
  SqliteStatement check(statement);
  if (prepared != SQLITE_OK) return !is_damage(prepared);
  const int step = sqlite3_step(check.get());
  if (step != SQLITE_ROW) return !is_damage(step);
  const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
  return verdict && std::string_view(verdict) == "ok";
}

// Reads the file as WebKit does at a page's first use of its storage: every item of its one
// table; then checks it as SQLite checks its own integrity, since a damaged index page leaves
// every item readable and WebKit would still find the file malformed and drop it. True when
// either fails for damage (not a database, pages cut off or overwritten), or when a file with
// content holds no such table. Anything else (a file busy, a folder not readable) is not the
// file's fault and leaves it alone.
bool storage_file_is_damaged(const fs::path& file) {
  std::error_code ec;
  if (fs::file_size(file, ec) == 0 || ec) return false;
  sqlite3* raw = nullptr;
  // Read-only: a connection that could write would replay, checkpoint or drop the journal
  // beside the file on closing it, and the copy kept aside would lose what it held.
  const int opened =
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  SqliteDb db(raw);
  if (opened != SQLITE_OK) return is_damage(opened);
  sqlite3_stmt* statement = nullptr;
  const int prepared =
      sqlite3_prepare_v2(db.get(), "SELECT key, value FROM ItemTable", -1, &statement, nullptr);
  SqliteStatement rows(statement);
  if (prepared != SQLITE_OK) {
    if (is_damage(prepared)) return true;
    return std::string_view(sqlite3_errmsg(db.get())).find("no such table") !=
           std::string_view::npos;
  }
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(rows.get())) == SQLITE_ROW) {
    // The value may span overflow pages, which are read only when asked for.
    [[maybe_unused]] const int key_bytes = sqlite3_column_bytes(rows.get(), 0);
    [[maybe_unused]] const int value_bytes = sqlite3_column_bytes(rows.get(), 1);
  }
  if (step != SQLITE_DONE) return is_damage(step);
  return !passes_quick_check(db.get());
}

std::string dated_suffix(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, ".damaged-%Y%m%d-%H%M%S", &local);
  return text;
}

// A name beside the file that nothing holds yet.
fs::path free_copy_name(const fs::path& file, const std::string& suffix) {
  std::error_code ec;
  fs::path copy = file.string() + suffix;
  for (int n = 2; fs::exists(fs::symlink_status(copy, ec)); ++n)
    copy = concat(file.string(), suffix, "-", std::to_string(n));
  return copy;
}

Result<fs::path> move_aside(const fs::path& file, std::chrono::system_clock::time_point now) {
  const fs::path copy = free_copy_name(file, dated_suffix(now));
  std::error_code ec;
  fs::rename(file, copy, ec);
  if (ec) return fail(concat("move ", file.string(), ": ", ec.message()));
  // A journal left behind would be replayed into the new, empty database.
  for (const char* suffix : kJournalSuffixes) {
    const fs::path journal = file.string() + suffix;
    if (!fs::exists(fs::symlink_status(journal, ec))) continue;
    fs::rename(journal, copy.string() + suffix, ec);
    if (ec) fs::remove(journal, ec);
  }
  return copy;
}

// The reason in the user's words, which the page shows; the system's own text goes to the
// debug log.
std::string refusal(int error, const fs::path& place) {
  debug_log(concat("web storage: ", place.string(), " takes no write: ", std::strerror(error)));
  return storage_refusal_text(error, place);
}

// The folder the storage file is in (or goes into), and the file when it exists.
struct StoragePlace {
  fs::path folder;
  fs::path file;
};

StoragePlace storage_place(const fs::path& data_folder) {
  const auto files = local_storage_files(data_folder);
  if (files.empty()) return {data_folder, {}};
  return {files.front().parent_path(), files.front()};
}

// Reserves `need` bytes in a file without a name in the folder, which goes when it closes.
Result<void> reserve(const fs::path& folder, std::uint64_t need) {
  UniqueFd probe(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!probe.ok()) {
    const int error = errno;
    if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL)
      return fail(refusal(error, folder));
    // No unnamed files here: the file system's own count of free blocks has to do.
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return fail(refusal(errno, folder));
    if (info.f_flag & ST_RDONLY) return fail(refusal(EROFS, folder));
    if (static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize < need)
      return fail(refusal(ENOSPC, folder));
    return {};
  }
  if (need == 0) return {};
  if (::fallocate(probe.get(), 0, 0, static_cast<off_t>(need)) != 0) {
    const int error = errno;
    if (error != EOPNOTSUPP) return fail(refusal(error, folder));
    struct statvfs info {};
    if (::fstatvfs(probe.get(), &info) == 0 &&
        static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize < need)
      return fail(refusal(ENOSPC, folder));
  }
  return {};
}

// Brings what still reads in the copy into a new storage file where the damaged one was, before
// WebKit opens it, and notes in `start` what came back and what did not.
void restore_readable_records(const fs::path& copy, const fs::path& file, StorageStart& start) {
  auto reading = read_storage_records(copy);
  if (!reading) {
    debug_log("web storage: nothing of " + copy.string() + " reads: " + reading.error().message);
    start.some_unread = true;
    return;
  }
  start.some_unread = start.some_unread || reading->pages_missing;
  start.not_restored.insert(start.not_restored.end(), reading->unread_keys.begin(),
                            reading->unread_keys.end());
  if (reading->rows.empty()) return;
  if (auto written = write_storage_records(file, reading->statement, reading->rows); !written) {
    debug_log("web storage: the records of " + copy.string() +
              " could not be restored: " + written.error().message);
    for (const TableRow& row : reading->rows) start.not_restored.push_back(row.key);
    return;
  }
  std::string keys;
  for (const TableRow& row : reading->rows) {
    start.restored.push_back(row.key);
    keys += " " + row.key;
  }
  std::string unread;
  for (const std::string& key : reading->unread_keys) unread += " " + key;
  debug_log("web storage: restored from " + copy.string() + ":" + keys +
            (unread.empty() ? "" : "; not readable:" + unread));
}

}  // namespace

std::string storage_refusal_text(int error, const fs::path& place) {
  switch (error) {
    case ENOSPC:
      return "磁盘空间不足，请清理磁盘后再试";
    case EDQUOT:
      return "磁盘配额已用完，请清理一些文件后再试";
    case EROFS:
      return "存储所在的磁盘只能读取、不能写入，请检查它是否以只读方式挂载";
    case EACCES:
    case EPERM:
      return concat("没有写入 ", place.string(), " 的权限，请检查它的所有者和权限");
    default:
      return concat(place.string(), " 无法写入，原因见调试日志 ", debug_log_path());
  }
}

fs::path web_data_folder(const AppConfig& config) {
  return user_data_folder() / config.identifier / "webkit";
}

std::vector<fs::path> local_storage_files(const fs::path& data_folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::recursive_directory_iterator walk(data_folder, fs::directory_options::none, ec);
  for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
    if (walk.depth() > 6) walk.disable_recursion_pending();
    if (walk->is_symlink(ec)) continue;
    if (is_storage_file_name(walk->path()) && walk->is_regular_file(ec))
      found.push_back(walk->path());
  }
  return found;
}

StorageStart check_web_storage_at_start(const fs::path& data_folder,
                                        std::chrono::system_clock::time_point now) {
  StorageStart start;
  for (const fs::path& file : local_storage_files(data_folder)) {
    if (!storage_file_is_damaged(file)) continue;
    auto moved = move_aside(file, now);
    if (!moved) {
      debug_log("web storage: " + file.string() +
                " does not read and stays: " + moved.error().message);
      continue;
    }
    debug_log("web storage: " + file.string() + " does not read; kept as " + moved->string());
    start.set_aside.push_back(moved->string());
    restore_readable_records(*moved, file, start);
  }
  if (auto writable = web_storage_takes_write(data_folder, 0); !writable)
    start.unwritable = writable.error().message;
  return start;
}

Result<void> web_storage_takes_write(const fs::path& data_folder, std::uint64_t bytes) {
  const StoragePlace place = storage_place(data_folder);
  if (!place.file.empty()) {
    UniqueFd file(::open(place.file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.ok()) return fail(refusal(errno, place.file));
  }
  // The database keeps text as UTF-16 and writes a changed value to its log before it copies
  // it into place: twice two bytes a character.
  const std::uint64_t need = bytes == 0 ? 0 : bytes * 4 + kWriteSlack;
  return reserve(place.folder, need);
}

}  // namespace ql
