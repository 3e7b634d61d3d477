#pragma once
// Asking something that may never answer (a desktop service that hangs, a prompt nobody
// answers) without waiting on it for good: the question runs on a thread of its own, and the
// asker waits a bounded time for the answer.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

namespace ql {

// Runs work(stop) on a new thread and waits at most `bound` for its answer. When the bound
// passes first, stop is requested and nullopt is returned at once; the thread is left to end
// by itself, so `work` owns (or shares) everything it touches. nullopt too when no thread can
// be started or the work throws.
template <class T>
std::optional<T> call_with_bound(std::function<T(std::stop_token)> work,
                                 std::chrono::milliseconds bound) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::optional<T> answer;
    std::stop_source stop;
  };
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, work = std::move(work)] {
      std::optional<T> answer;
      try {
        answer = work(shared->stop.get_token());
      } catch (...) {
        answer.reset();
      }
      std::lock_guard lock(shared->mutex);
      shared->answer = std::move(answer);
      shared->done = true;
      shared->answered.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  std::unique_lock lock(shared->mutex);
  if (!shared->answered.wait_for(lock, bound, [&] { return shared->done; })) {
    shared->stop.request_stop();
    return std::nullopt;
  }
  return std::move(shared->answer);
}

}  // namespace ql
