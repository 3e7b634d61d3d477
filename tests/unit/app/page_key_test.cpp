// Where the pages' key comes from: the desktop's secret store where one answers, else the
// private key file; a key file from an earlier run without the store stays the key.
#include "app/page_key.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/page_key_file.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "support/temp_dir.hpp"

namespace ql {
namespace {

class PageKey : public ::testing::Test {
 protected:
  test::TempDir home_;
  test::ScopedEnv config_{"XDG_CONFIG_HOME", home_.path().c_str()};
  platform::fake::FakeSecrets secrets_;
  AppConfig config_record_ = [] {
    AppConfig c;
    c.identifier = "com.quorlin.desktop";
    return c;
  }();
};

TEST_F(PageKey, AStoreThatAnswersKeepsANewKeyAndNoFileIsWritten) {
  secrets_.available = true;
  auto key = load_page_key(config_record_, secrets_);
  ASSERT_TRUE(key);
  EXPECT_TRUE(is_page_key(*key));
  EXPECT_EQ(secrets_.stored.at("com.quorlin.desktop"), *key);
  EXPECT_FALSE(std::filesystem::exists(page_key_file_path()));
  EXPECT_EQ(load_page_key(config_record_, secrets_), key) << "the stored key is found again";
}

TEST_F(PageKey, WithoutAStoreTheKeyGoesToThePrivateFile) {
  auto key = load_page_key(config_record_, secrets_);
  ASSERT_TRUE(key);
  EXPECT_TRUE(secrets_.stored.empty());
  auto on_disk = read_page_key_file(page_key_file_path());
  ASSERT_TRUE(on_disk) << on_disk.error().message;
  EXPECT_EQ(on_disk.value(), *key);

  secrets_.available = true;  // a store that appears later does not replace the file's key
  EXPECT_EQ(load_page_key(config_record_, secrets_), key);
  EXPECT_TRUE(secrets_.stored.empty());
}

TEST_F(PageKey, ADamagedFileGivesNoKeyRatherThanANewOne) {
  std::filesystem::create_directories(page_key_file_path().parent_path());
  test::write_file(page_key_file_path(), "not a key\n");
  std::filesystem::permissions(page_key_file_path(), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write);
  EXPECT_EQ(load_page_key(config_record_, secrets_), std::nullopt);
}

}  // namespace
}  // namespace ql
