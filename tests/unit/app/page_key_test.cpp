// Where the pages' keys come from: the private key file and the desktop's secret store, asked
// with a bound. A value sealed in any run opens in every later run that reaches its key.
#include "app/page_key.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/page_key_file.hpp"
#include "core/debug_log.hpp"
#include "core/main_loop.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "support/main_context.hpp"
#include "support/temp_dir.hpp"

namespace ql {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kPatient{30000};  // a store that answers is never given up on
constexpr milliseconds kImpatient{100};  // for stores that never answer

class PageKey : public ::testing::Test {
 protected:
  PageKeys load(milliseconds bound = kPatient) { return load_page_keys(config_, secrets_, bound); }
  std::string in_store() const { return secrets_->stored.at("com.quorlin.desktop"); }

  test::TempDir home_;
  test::ScopedEnv config_home_{"XDG_CONFIG_HOME", home_.path().c_str()};
  std::shared_ptr<platform::fake::FakeSecrets> secrets_ =
      std::make_shared<platform::fake::FakeSecrets>();
  AppConfig config_ = [] {
    AppConfig c;
    c.identifier = "com.quorlin.desktop";
    return c;
  }();
};

TEST_F(PageKey, AStoreThatAnswersKeepsANewKeyAndNoFileIsWritten) {
  secrets_->available = true;
  const PageKeys keys = load();
  ASSERT_TRUE(keys.seal);
  EXPECT_TRUE(is_page_key(*keys.seal));
  EXPECT_EQ(keys.open, std::vector<std::string>{*keys.seal});
  EXPECT_EQ(in_store(), *keys.seal);
  EXPECT_FALSE(std::filesystem::exists(page_key_file_path()));
  EXPECT_EQ(load().seal, keys.seal) << "the stored key is found again";
}

TEST_F(PageKey, WithoutAStoreTheKeyGoesToThePrivateFile) {
  const PageKeys keys = load();
  ASSERT_TRUE(keys.seal);
  EXPECT_TRUE(secrets_->stored.empty());
  auto on_disk = read_page_key_file(page_key_file_path());
  ASSERT_TRUE(on_disk) << on_disk.error().message;
  EXPECT_EQ(on_disk.value(), *keys.seal);

  secrets_->available = true;  // a store that appears later does not replace the file's key
  EXPECT_EQ(load().seal, keys.seal);
  EXPECT_TRUE(secrets_->stored.empty());
}

// No store answers; while this start asks, another first start makes the key file.
class StoreAskedWhileAnotherStartWritesItsKey final : public platform::Secrets {
 public:
  std::string other_key = new_page_key();
  platform::SecretLookup lookup(const std::string&, std::stop_token) override {
    EXPECT_TRUE(create_page_key_file(page_key_file_path(), other_key));
    return {};
  }
  bool store(const std::string&, const std::string&, std::stop_token) override { return false; }
};

TEST_F(PageKey, OfTwoFirstStartsAtOnceTheLaterUsesTheKeyTheEarlierWrote) {
  auto racing = std::make_shared<StoreAskedWhileAnotherStartWritesItsKey>();
  const PageKeys keys = load_page_keys(config_, racing, kPatient);
  ASSERT_TRUE(keys.seal) << keys.unavailable;
  EXPECT_EQ(*keys.seal, racing->other_key);
  EXPECT_EQ(keys.open, std::vector<std::string>{racing->other_key});
  EXPECT_EQ(read_page_key_file(page_key_file_path()).value(), racing->other_key);
}

// Starts that read the key file while another one writes it see a whole key or none, never an
// empty file they would take for a broken one.
TEST_F(PageKey, ManyFirstStartsAtOnceAllEndWithOneKey) {
  std::vector<PageKeys> keys(8);
  std::vector<std::thread> starts;
  for (auto& each : keys)
    starts.emplace_back([&each, this] {
      each = load_page_keys(config_, std::make_shared<platform::fake::FakeSecrets>(), kPatient);
    });
  for (auto& start : starts) start.join();
  const std::string on_disk = read_page_key_file(page_key_file_path()).value();
  for (const PageKeys& each : keys) {
    ASSERT_TRUE(each.seal) << each.unavailable;
    EXPECT_EQ(*each.seal, on_disk);
  }
}

TEST_F(PageKey, ADamagedFileGivesNoKeyRatherThanANewOne) {
  std::filesystem::create_directories(page_key_file_path().parent_path());
  test::write_file(page_key_file_path(), "not a key\n");
  std::filesystem::permissions(page_key_file_path(), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write);
  secrets_->available = true;
  const PageKeys keys = load();
  EXPECT_EQ(keys.seal, std::nullopt);
  EXPECT_TRUE(keys.open.empty());
  EXPECT_TRUE(secrets_->stored.empty()) << "no new key stored beside the file";
  EXPECT_EQ(test::read_file(page_key_file_path()), "not a key\n");
  EXPECT_NE(keys.unavailable.find(page_key_file_path().string()), std::string::npos)
      << keys.unavailable;
}

// What the pages show where a key cannot be kept: what happened and what to do, in Chinese;
// the system's own text is in the debug log.
TEST_F(PageKey, WhyNoKeySealsIsSaidInWordsAndTheDetailsAreLogged) {
  struct Case {
    const char* name;
    void (*arrange)(const test::TempDir& home);
    std::vector<const char*> says;
    const char* logged;
  };
  const Case cases[] = {
      {"a damaged key file",
       [](const test::TempDir&) {
         std::filesystem::create_directories(page_key_file_path().parent_path());
         test::write_file(page_key_file_path(), "not a key\n");
         std::filesystem::permissions(
             page_key_file_path(),
             std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
       },
       {"无法读取", "可删除它后重启程序生成新密钥"},
       "secrets: secret key: damaged file"},
      {"no folder for a key file",
       [](const test::TempDir& home) {
         test::write_file(home / "com.quorlin.desktop", "a file, not a folder");
       },
       {"没有可用的密钥环", "也无法创建", "请确认该文件夹可以写入"},
       "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    test::ScopedEnv log_folder("TMPDIR", tmp.path().c_str());
    std::filesystem::remove_all(home_.path() / "com.quorlin.desktop");
    c.arrange(home_);
    const PageKeys keys = load();
    EXPECT_EQ(keys.seal, std::nullopt);
    for (const char* words : c.says)
      EXPECT_NE(keys.unavailable.find(words), std::string::npos) << keys.unavailable;
    EXPECT_NE(keys.unavailable.find(debug_log_path()), std::string::npos) << keys.unavailable;
    EXPECT_EQ(keys.unavailable.find(c.logged), std::string::npos) << keys.unavailable;
    EXPECT_NE(test::read_file(tmp / "quorlin-debug.log").find(c.logged), std::string::npos);
  }
}

// A start cut off between creating the file and writing it left an empty file: nothing was
// ever sealed with it, so it is made again, with or without a store.
TEST_F(PageKey, AnEmptyFileIsReplacedAsAMissingOneWouldBe) {
  for (const bool store : {false, true}) {
    SCOPED_TRACE(store ? "with a store" : "without a store");
    std::filesystem::remove_all(home_.path() / "com.quorlin.desktop");
    secrets_->stored.clear();
    secrets_->available = store;
    std::filesystem::create_directories(page_key_file_path().parent_path());
    test::write_file(page_key_file_path(), "");
    const PageKeys keys = load();
    ASSERT_TRUE(keys.seal);
    EXPECT_EQ(keys.unavailable, "");
    if (store) {
      EXPECT_EQ(in_store(), *keys.seal);
    } else {
      EXPECT_EQ(read_page_key_file(page_key_file_path()).value(), *keys.seal);
    }
  }
}

// Without a store and with no folder that takes the file (here a file stands where the
// config folder goes), no key is made, and the pages learn why in words they can show.
TEST_F(PageKey, WithoutAnyPlaceForAKeyThePagesLearnWhy) {
  test::write_file(home_ / "com.quorlin.desktop", "a file, not a folder");
  const PageKeys keys = load();
  EXPECT_EQ(keys.seal, std::nullopt);
  EXPECT_NE(keys.unavailable.find("无法创建"), std::string::npos) << keys.unavailable;
}

// Run 1 with the store, run 2 without it, run 3 with it again, in one home: whatever key a
// value was sealed under is among the keys of every later run that reaches it.
TEST_F(PageKey, EachKeyStaysWithinReachInTheRunsThatCanReachIt) {
  struct Run {
    const char* name;
    bool store_answers;
  };
  std::vector<PageKeys> runs;
  for (const Run run : {Run{"keyring", true}, Run{"no keyring", false}, Run{"keyring", true}}) {
    SCOPED_TRACE(run.name);
    secrets_->available = run.store_answers;
    runs.push_back(load());
    ASSERT_TRUE(runs.back().seal);
  }
  const std::string store_key = *runs[0].seal;
  const std::string file_key = *runs[1].seal;
  EXPECT_NE(store_key, file_key);
  EXPECT_EQ(in_store(), store_key) << "the store's key is never replaced";
  EXPECT_EQ(runs[1].open, std::vector<std::string>{file_key}) << "run 2 reaches only its file";
  EXPECT_EQ(runs[2].open, (std::vector<std::string>{file_key, store_key}))
      << "run 3 opens what runs 1 and 2 sealed, and seals with the key every run reaches";
}

// A store that never answers (a prompt nobody answers, a service that hangs) counts as none:
// the start goes on with the key file and the question is told to stop.
TEST_F(PageKey, AStoreThatDoesNotAnswerInTimeCountsAsNone) {
  struct Case {
    const char* name;
    bool lookup_hangs, store_hangs;
  };
  for (const Case c : {Case{"lookup", true, false}, Case{"store", false, true}}) {
    SCOPED_TRACE(c.name);
    test::TempDir home;
    test::ScopedEnv config_home("XDG_CONFIG_HOME", home.path().c_str());
    secrets_ = std::make_shared<platform::fake::FakeSecrets>();
    secrets_->available = true;
    secrets_->lookup_hangs = c.lookup_hangs;
    secrets_->store_hangs = c.store_hangs;

    const PageKeys keys = load(kImpatient);
    ASSERT_TRUE(keys.seal);
    auto on_disk = read_page_key_file(page_key_file_path());
    ASSERT_TRUE(on_disk) << on_disk.error().message;
    EXPECT_EQ(on_disk.value(), *keys.seal);
    const auto deadline = std::chrono::steady_clock::now() + kPatient;
    while (secrets_->stopped.load() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(10));
    EXPECT_EQ(secrets_->stopped.load(), 1) << "the question given up on was stopped";
  }
}

// The store holds our key locked and it stays locked (its unlock prompt dismissed): out of
// reach this run, never replaced by a new one.
TEST_F(PageKey, AKeyLeftLockedIsNeitherUsedNorReplaced) {
  const std::string locked_key = new_page_key();
  secrets_->available = true;
  secrets_->stored["com.quorlin.desktop"] = locked_key;
  secrets_->locked = true;
  const PageKeys run_locked = load();
  ASSERT_TRUE(run_locked.seal);
  EXPECT_NE(*run_locked.seal, locked_key);
  EXPECT_EQ(in_store(), locked_key);

  secrets_->locked = false;
  EXPECT_EQ(load().open, (std::vector<std::string>{*run_locked.seal, locked_key}));
}

// The lookup runs beside the start: it returns at once, even with a store that hangs until
// its bound, and the keys it found reach every waiter on the loop, in the order they asked;
// none runs before.
TEST_F(PageKey, TheLookupBesideTheStartAnswersItsWaitersOnTheLoop) {
  mark_main_thread();
  secrets_->available = true;
  secrets_->lookup_hangs = true;
  const auto begun = std::chrono::steady_clock::now();
  const auto lookup = PageKeysLookup::start(config_, secrets_, milliseconds(300));
  EXPECT_LT(std::chrono::steady_clock::now() - begun, milliseconds(300)) << "it waits for nothing";
  std::vector<std::string> order;
  std::optional<std::string> seal;
  lookup->when_known([&](const PageKeys& keys) {
    order.push_back("first");
    seal = keys.seal;
  });
  lookup->when_known([&](const PageKeys&) { order.push_back("second"); });
  EXPECT_TRUE(order.empty());
  EXPECT_FALSE(lookup->keys());

  ASSERT_TRUE(test::pump_until([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  ASSERT_TRUE(seal);
  auto on_disk = read_page_key_file(page_key_file_path());
  ASSERT_TRUE(on_disk) << on_disk.error().message;
  EXPECT_EQ(on_disk.value(), *seal) << "the keys are those the lookup found";
  // Asked once the keys are known: answered at once.
  lookup->when_known([&](const PageKeys& keys) {
    EXPECT_EQ(keys.seal, seal);
    order.push_back("late");
  });
  EXPECT_EQ(order.back(), "late");
}

}  // namespace
}  // namespace ql
