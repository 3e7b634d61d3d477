/*
 * Checks how a page key is kept in its own file: written once, open to the owner alone and read
 * back unchanged. Each test works in its own temporary folder, puts something at the key's path
 * and looks at what creating or reading then does. A link, a FIFO, a second hard link, a folder or
 * damaged text must give an error, while a merely loose mode is repaired.
 */
#include "app/page_key_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "support/planted_fifo.hpp"
#include "support/temp_dir.hpp"

namespace ql {
namespace {

// lstat reports a link itself, not its target. If the call fails, info stays zeroed and the result
// is 0, which matches none of the modes expected here.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(PageKeyFile, CreatedPrivateAndReadBack) {
  test::TempDir dir;
  // The subfolder does not exist yet, so creating the key file has to make it too, with mode 0700.
  const auto path = dir / "com.quorlin.desktop" / "secret.key";
  const std::string key = new_page_key();
  ASSERT_TRUE(is_page_key(key)) << key;
  EXPECT_NE(new_page_key(), key);
  ASSERT_TRUE(create_page_key_file(path, key).ok());
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(path.parent_path()), 0700u);
  auto read = read_page_key_file(path);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(*read, key);
  // Never replaced behind the user's back: a second creation fails.
  EXPECT_FALSE(create_page_key_file(path, new_page_key()).ok());
  EXPECT_EQ(*read_page_key_file(path), key);
}

TEST(PageKeyFile, RefusesLinksDamageAndTightensALooseMode) {
  test::TempDir dir;
  const auto path = dir / "secret.key";
  const std::string key = new_page_key();
  ASSERT_TRUE(create_page_key_file(path, key).ok());

  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(read_page_key_file(path).ok());
  EXPECT_EQ(mode_of(path), 0600u) << "readable by others: made private again";

  const auto link = dir / "link.key";
  std::filesystem::create_symlink(path, link);
  EXPECT_FALSE(read_page_key_file(link).ok()) << "a planted link is not followed";
  std::filesystem::create_symlink(dir / "elsewhere", dir / "planted.key");
  EXPECT_FALSE(create_page_key_file(dir / "planted.key", key).ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere")) << "nothing written through a link";

  std::ofstream(dir / "short.key") << "c2hvcnQ=\n";
  EXPECT_FALSE(read_page_key_file(dir / "short.key").ok());
  std::filesystem::create_directory(dir / "folder.key");
  EXPECT_FALSE(read_page_key_file(dir / "folder.key").ok());
  EXPECT_FALSE(read_page_key_file(dir / "missing.key").ok());
  // Well-formed base64 is not enough: the last text uses only base64 characters and is still
  // refused.
  for (const char* text : {"", "not base64 at all, not at all, not at all!!", "AAAA"})
    EXPECT_FALSE(is_page_key(text)) << text;
}

TEST(PageKeyFile, AFifoInTheKeysPlaceIsRefusedWithoutWaiting) {
  test::TempDir dir;
  const auto path = dir / "secret.key";
  const test::PlantedFifo fifo(path);
  std::optional<Result<std::string>> read;
  // Opening a FIFO for reading normally blocks until a writer comes. The result goes into an
  // optional outside the lambda so it can be looked at once the call has returned.
  EXPECT_TRUE(fifo.call_returns([&] { read.emplace(read_page_key_file(path)); }));
  ASSERT_TRUE(read.has_value());
  ASSERT_FALSE(read->ok());
  EXPECT_EQ(read->error().message, "secret key: not a regular file");
}

// A second name of another file planted at the key's path: the other file keeps its mode,
// whether it holds a key (someone's copy) or not (a file of the user's own).
TEST(PageKeyFile, AHardLinkIsRefusedAndTheOtherNamesFileIsLeftAlone) {
  for (const bool holds_a_key : {true, false}) {
    SCOPED_TRACE(holds_a_key);
    test::TempDir dir;
    const auto other = dir / "notes.txt";
    test::write_file(other, holds_a_key ? new_page_key() + "\n" : "the user's own notes\n");
    ASSERT_EQ(::chmod(other.c_str(), 0644), 0);
    const auto path = dir / "secret.key";
    std::filesystem::create_hard_link(other, path);

    // Both names share one inode, so tightening the mode through path would turn the 0644 of
    // notes.txt into 0600; the refusal has to come first.
    auto read = read_page_key_file(path);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, "secret key: the file has another name (a hard link)");
    EXPECT_EQ(mode_of(other), 0644u) << "the other name's file keeps its mode";
  }
}

TEST(PageKeyFile, AnOpenFolderOfOursIsMadePrivateBeforeTheKeyGoesIn) {
  // 0701 gives others just the execute bit, and even that must be removed.
  for (const mode_t loose : {0777, 0755, 0701}) {
    SCOPED_TRACE(loose);
    test::TempDir dir;
    const auto folder = dir / "com.quorlin.desktop";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), loose), 0);
    ASSERT_TRUE(create_page_key_file(folder / "secret.key", new_page_key()).ok());
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder / "secret.key"), 0600u);
  }
}

}  // namespace
}  // namespace ql
