// The single-instance claim: one lock decides which start runs; a start that lost hands over
// to the winner once its window exists, and runs itself when the winner ends first.
#include "shell/single_instance.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/fake/fake_desktop.hpp"
#include "support/temp_dir.hpp"

namespace ql {
namespace {

using namespace std::chrono_literals;

class SingleInstance : public ::testing::Test {
 protected:
  SingleInstance() { config_.identifier = "com.quorlin.desktop"; }

  AppConfig config_ = [] {
    AppConfig config;
    config.main_window.title = "岚栖 Quorlin";
    return config;
  }();
  test::TempDir runtime_;
  test::ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
  platform::fake::FakeWindowSystem windows_;
};

TEST_F(SingleInstance, TheFirstClaimRunsAndHoldsTheLockInTheRuntimeFolder) {
  const InstanceClaim first = claim_single_instance(config_, windows_, 0ms);
  EXPECT_FALSE(first.handed_over);
  ASSERT_TRUE(first.lock);
  EXPECT_EQ(instance_lock_path(config_), runtime_ / "com.quorlin.desktop.instance.lock");
  EXPECT_EQ(first.lock->holder(), ::getpid());
}

TEST_F(SingleInstance, ASecondClaimHandsOverToTheWindowOfTheHolder) {
  const InstanceClaim first = claim_single_instance(config_, windows_, 0ms);
  windows_.running_titles = {"岚栖 Quorlin"};
  const InstanceClaim second = claim_single_instance(config_, windows_, 0ms);
  EXPECT_TRUE(second.handed_over);
  EXPECT_FALSE(second.lock);
}

TEST_F(SingleInstance, ASecondClaimNeverRunsBesideAHolderWithoutAWindow) {
  const InstanceClaim first = claim_single_instance(config_, windows_, 0ms);
  const auto started = std::chrono::steady_clock::now();
  const InstanceClaim second = claim_single_instance(config_, windows_, 300ms);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);  // it waited for the window
  EXPECT_TRUE(second.handed_over);
  EXPECT_FALSE(second.lock);
}

TEST_F(SingleInstance, ASecondClaimRunsWhenTheHolderEndsBeforeShowingAWindow) {
  InstanceClaim first = claim_single_instance(config_, windows_, 0ms);
  std::thread ends([&first] {
    std::this_thread::sleep_for(100ms);
    first.lock.reset();
  });
  const InstanceClaim second = claim_single_instance(config_, windows_, 20000ms);
  ends.join();
  EXPECT_FALSE(second.handed_over);
  EXPECT_TRUE(second.lock);
}

TEST_F(SingleInstance, WithoutARuntimeFolderTheTitleDecidesAsBefore) {
  test::ScopedEnv gone{"XDG_RUNTIME_DIR", (runtime_ / "missing").c_str()};
  EXPECT_FALSE(claim_single_instance(config_, windows_, 0ms).handed_over);
  windows_.running_titles = {"岚栖 Quorlin"};
  EXPECT_TRUE(claim_single_instance(config_, windows_, 0ms).handed_over);
}

}  // namespace
}  // namespace ql
