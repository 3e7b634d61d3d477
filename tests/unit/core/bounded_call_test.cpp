// A question that may never answer is asked with a bound: an answer in time is returned, one
// that does not come is given up on, and the work is told to stop and still ends by itself.
#include "core/bounded_call.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <stdexcept>

namespace ql {
namespace {

using std::chrono::milliseconds;

TEST(BoundedCall, AnAnswerInTimeIsReturned) {
  auto answer = call_with_bound<int>([](std::stop_token) { return 42; }, milliseconds(30000));
  EXPECT_EQ(answer, 42);
}

TEST(BoundedCall, WorkThatThrowsGivesNoAnswer) {
  auto answer = call_with_bound<int>(
      [](std::stop_token) -> int { throw std::runtime_error("lost"); }, milliseconds(30000));
  EXPECT_EQ(answer, std::nullopt);
}

TEST(BoundedCall, WorkThatNeverAnswersIsToldToStopAndEndsOnItsOwn) {
  // The work shares what it touches; it waits for the stop and reports that it saw it.
  auto ended = std::make_shared<std::promise<bool>>();
  auto seen = ended->get_future();
  auto answer = call_with_bound<int>(
      [ended](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait(lock, stop, [] { return false; });
        ended->set_value(stop.stop_requested());
        return 1;
      },
      milliseconds(50));
  EXPECT_EQ(answer, std::nullopt);
  ASSERT_EQ(seen.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(seen.get());
}

}  // namespace
}  // namespace ql
