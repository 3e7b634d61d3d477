// What the storage file holds of one record, read while WebKit's writer still holds the
// file open: the committed write is read from its write-ahead log, nothing of the log is
// touched, and the digest is the one the pages compute (ui/store.js `textDigest`).
#include "app/stored_item.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.hpp"

namespace ql {
namespace {

namespace fs = std::filesystem;

// The digests the pages compute for these texts.
TEST(StoredItemDigest, IsThePagesDigest) {
  EXPECT_EQ(utf16_digest(u""), "488bdcb81aee8d83:0");
  EXPECT_EQ(utf16_digest(u"[\"完成 abc\"]"), "83f15a41c4ad80bc:10");
  EXPECT_EQ(utf16_digest(u"a\U0001F600b"), "8c6f317b4a0ae264:4");
}

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// WebKit's writer: a database in WAL mode whose commits stay in the log while it is open.
class StoredItemFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(file().parent_path());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &raw), SQLITE_OK);
    writer_.reset(raw);
    exec(
        "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
        "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON "
        "CONFLICT FAIL);");
  }
  fs::path file() const {
    return dir_.path() / "localstorage" / "quorlin_localhost_0.localstorage";
  }
  void exec(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(writer_.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(writer_.get());
  }
  // The value as WebKit stores a page's string: its UTF-16 code units, low byte first.
  void put(const std::string& key, std::u16string_view value) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(writer_.get(), "INSERT INTO ItemTable VALUES (?1, ?2)", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    std::string bytes;
    for (char16_t unit : value) {
      bytes.push_back(static_cast<char>(unit & 0xff));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
    sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(statement, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  }

  test::TempDir dir_;
  std::unique_ptr<sqlite3, DbCloser> writer_;
};

TEST_F(StoredItemFile, ACommittedWriteIsReadFromTheLogAndTheLogStays) {
  put("ql_history", u"[\"完成 abc\"]");
  const auto wal_size = fs::file_size(file().string() + "-wal");
  ASSERT_GT(wal_size, 0u);

  auto item = read_stored_item(dir_.path(), "ql_history", true);
  ASSERT_TRUE(item) << item.error().message;
  EXPECT_TRUE(item->present);
  EXPECT_EQ(item->digest, "83f15a41c4ad80bc:10");
  EXPECT_EQ(item->text, "[\"完成 abc\"]");
  EXPECT_EQ(fs::file_size(file().string() + "-wal"), wal_size) << "no checkpoint by the reader";

  // The text only when asked for; a lone surrogate reads as U+FFFD.
  put("ql_favs", std::u16string(u"x") + char16_t(0xD800));
  item = read_stored_item(dir_.path(), "ql_favs", false);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text, "");
  EXPECT_EQ(read_stored_item(dir_.path(), "ql_favs", true)->text, "x\xEF\xBF\xBD");
}

TEST_F(StoredItemFile, NoRecordNoTableAndNoFileAreAbsent) {
  auto item = read_stored_item(dir_.path(), "ql_settings", true);
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->present);
  EXPECT_EQ(item->digest, "");

  exec("DROP TABLE ItemTable;");
  item = read_stored_item(dir_.path(), "ql_settings", false);
  ASSERT_TRUE(item) << item.error().message;
  EXPECT_FALSE(item->present);

  test::TempDir empty;
  item = read_stored_item(empty.path(), "ql_settings", false);
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->present);
}

}  // namespace
}  // namespace ql
