// Threads that run for the life of the program belong to the application handle: they are
// asked to stop, and waited for, before anything of the handle they read is torn down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "support/app_on_fakes.hpp"

namespace {

TEST(AppLifetime, ThreadsRunUntilClosedEndBeforeTheHandleIsGone) {
  auto fakes = std::make_unique<ql::test::AppOnFakes>();
  std::atomic<int> rounds{0};
  std::atomic<bool> stopped_by_request{false};
  std::atomic<bool> ended{false};
  for (int i = 0; i < 3; ++i) {
    fakes->app.run_until_closed([&, &app = fakes->app](std::stop_token stop) {
      while (!stop.stop_requested()) {
        // Reads the handle's own state, as the clipboard watcher does.
        app.state().float_clip_watch.load();
        ++rounds;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      stopped_by_request = true;
      ended = true;
    });
  }
  while (rounds < 30) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  fakes.reset();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(stopped_by_request);
  const int after = rounds;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(rounds, after) << "a thread ran on after its handle was gone";
}

}  // namespace
