// The web storage at start: a database file that does not read or fails SQLite's integrity
// check is moved aside under a dated name with its journal, before WebKit would drop it, and
// what still reads of it is written into a new file in its place; a sound one, an empty one and
// a file busy for other reasons stay. And the check a page asks before it stores a record.
#include "app/web_storage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/concat.hpp"
#include "core/debug_log.hpp"
#include "storage_fixture.hpp"
#include "support/temp_dir.hpp"

namespace ql {
namespace {

namespace fs = std::filesystem;

// A storage file as WebKit writes one: one table of keys and blob values.
void write_storage(const fs::path& file, int items) {
  test::write_storage(file, test::numbered_items(items, 3000));
}

class WebStorage : public ::testing::Test {
 protected:
  fs::path file() const {
    return dir_.path() / "localstorage" / "quorlin_localhost_0.localstorage";
  }
  StorageStart check() { return check_web_storage_at_start(dir_.path(), moment_); }

  test::TempDir dir_;
  // 2024-03-05 06:07:08 local time
  std::chrono::system_clock::time_point moment_ = [] {
    std::tm local{};
    local.tm_year = 124;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 6;
    local.tm_min = 7;
    local.tm_sec = 8;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
  }();
};

TEST_F(WebStorage, TheFileIsFoundWhereWebKitKeepsIt) {
  write_storage(file(), 1);
  EXPECT_EQ(local_storage_files(dir_.path()), std::vector<fs::path>{file()});
  EXPECT_TRUE(local_storage_files(dir_ / "missing").empty());
}

TEST_F(WebStorage, ASoundOrEmptyFileStays) {
  write_storage(file(), 40);
  StorageStart start = check();
  EXPECT_TRUE(start.set_aside.empty());
  EXPECT_EQ(start.unwritable, "");
  EXPECT_TRUE(fs::exists(file()));

  fs::remove(file());
  test::write_file(file(), "");  // made, not yet written
  EXPECT_TRUE(check().set_aside.empty());
  EXPECT_TRUE(fs::exists(file()));
}

TEST_F(WebStorage, AFileThatDoesNotReadIsMovedAsideWithItsJournalAndWhatReadsIsRestored) {
  struct Damage {
    const char* name;
    void (*apply)(const fs::path&);
    // What comes back: every record, some of them, or none.
    enum { all, some, none } restored;
  };
  const Damage damages[] = {
      {"an index page overwritten",
       [](const fs::path& f) {
         test::overwrite(f, (test::index_root_page(f) - 1) * 4096, 4096, '\x5a');
       },
       Damage::all},
      {"first bytes zeroed", [](const fs::path& f) { test::overwrite(f, 0, 100, '\0'); },
       Damage::all},
      {"first bytes overwritten", [](const fs::path& f) { test::overwrite(f, 0, 100, '\x5a'); },
       Damage::all},
      {"cut short", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); },
       Damage::some},
      {"no database at all", [](const fs::path& f) { test::write_file(f, "plain text"); },
       Damage::none},
  };
  const auto items = test::numbered_items(40, 3000);
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    fs::remove_all(dir_.path() / "localstorage");
    test::write_storage(file(), items);
    const std::string before = [&] {
      damage.apply(file());
      return test::read_file(file());
    }();
    test::write_file(file().string() + "-wal", "log");
    const StorageStart start = check();
    const std::string copy = file().string() + ".damaged-20240305-060708";
    EXPECT_EQ(start.set_aside, std::vector<std::string>{copy});
    EXPECT_FALSE(fs::exists(file().string() + "-wal")) << "no old log beside a new database";
    EXPECT_EQ(test::read_file(copy), before) << "kept whole";
    EXPECT_EQ(test::read_file(copy + "-wal"), "log");
    if (damage.restored == Damage::none) {
      EXPECT_FALSE(fs::exists(file()));
      EXPECT_TRUE(start.restored.empty());
      EXPECT_TRUE(start.some_unread);
      continue;
    }
    const auto restored = test::stored_items(file());
    std::vector<std::string> keys;
    for (const auto& item : restored) {
      EXPECT_NE(std::find(items.begin(), items.end(), item), items.end()) << item.first;
      keys.push_back(item.first);
    }
    std::vector<std::string> said = start.restored;
    std::sort(said.begin(), said.end());
    EXPECT_EQ(said, keys);
    if (damage.restored == Damage::all) {
      EXPECT_EQ(restored.size(), items.size());
      EXPECT_TRUE(start.not_restored.empty());
      EXPECT_FALSE(start.some_unread);
    } else {
      EXPECT_GT(restored.size(), 0u);
      EXPECT_LT(restored.size(), items.size());
      EXPECT_TRUE(start.some_unread);
    }
    EXPECT_TRUE(check().set_aside.empty()) << "the restored file reads";
    fs::remove(file().string() + ".damaged-20240305-060708");
    fs::remove(file().string() + ".damaged-20240305-060708-wal");
  }
  // A second damaged file the same second gets a name of its own.
  test::write_file(file(), "plain text again");
  EXPECT_EQ(check().set_aside,
            std::vector<std::string>{file().string() + ".damaged-20240305-060708-2"});
}

TEST_F(WebStorage, AFolderWithRoomTakesAWrite) {
  write_storage(file(), 1);
  EXPECT_TRUE(web_storage_takes_write(dir_.path(), 100000));
}

// What a page shows where its save would stand: what happened and what to do, in Chinese;
// the system's own text is for the debug log.
TEST_F(WebStorage, ARefusalSaysInWordsWhatHappenedAndWhatToDo) {
  struct Case {
    int error;
    const char* says;
  };
  const fs::path place = dir_ / "webkit";
  for (const Case& c : {Case{ENOSPC, "磁盘空间不足，请清理磁盘"}, Case{EDQUOT, "磁盘配额已用完"},
                        Case{EROFS, "只读方式挂载"}, Case{EACCES, "请检查它的所有者和权限"},
                        Case{EPERM, "请检查它的所有者和权限"}, Case{EIO, "原因见调试日志"}}) {
    const std::string text = storage_refusal_text(c.error, place);
    SCOPED_TRACE(text);
    EXPECT_NE(text.find(c.says), std::string::npos);
    // Past the paths it names, no English: the words are the program's own.
    std::string words = text;
    for (const std::string& path : {place.string(), debug_log_path()}) {
      if (auto at = words.find(path); at != std::string::npos) words.erase(at, path.size());
    }
    EXPECT_EQ(std::count_if(words.begin(), words.end(),
                            [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }),
              0)
        << words;
  }
}

// A folder that is gone (its disk unmounted) refuses with the folder named; the debug log
// holds the system's reason.
TEST_F(WebStorage, TheSystemsTextGoesToTheDebugLog) {
  test::ScopedEnv tmp("TMPDIR", dir_.path().c_str());
  const fs::path gone = dir_ / "unmounted";
  auto taken = web_storage_takes_write(gone, 100);
  ASSERT_FALSE(taken);
  const std::string& text = taken.error().message;
  EXPECT_EQ(text, concat(gone.string(), " 无法写入，原因见调试日志 ",
                         (dir_ / "quorlin-debug.log").string()));
  EXPECT_NE(
      test::read_file(dir_ / "quorlin-debug.log")
          .find(concat("web storage: ", gone.string(), " takes no write: ", std::strerror(ENOENT))),
      std::string::npos);
}

}  // namespace
}  // namespace ql
