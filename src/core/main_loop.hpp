#pragma once
// The one way onto the event-loop thread. Everything that touches a window, a web view or
// a reply to a page goes through here, in FIFO order.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace ql {

// Records the calling thread as the event-loop thread. Called once by main before the loop runs.
void mark_main_thread();
bool is_main_thread();

// Where code must run on the event-loop thread (WebKit's and JavaScriptCore's objects are
// made, used and released only there), test builds end the program with a line naming
// `what` when it runs elsewhere, so a test sees the fault where it happens; other builds go on.
void expect_loop_thread(const char* what);

// Queues fn to run on the default GLib main context. FIFO among all callers (one priority).
// From the main thread itself the call is queued too, never run inline, so ordering holds.
void run_on_main(std::function<void()> fn);

// On the event-loop thread runs fn at once; from any other thread queues it as run_on_main
// does, so work queued from one thread keeps its order.
void run_or_queue_on_main(std::function<void()> fn);

// Queues fn to run on the main loop once the delay has passed (not before).
void run_on_main_after(std::chrono::milliseconds delay, std::function<void()> fn);

// Runs fn on the main loop and waits at most `timeout` for its result. Must not be called
// from the main thread (it would wait for itself); there it runs fn inline instead. A wait
// that gives up leaves fn queued, and it runs later, after the caller has moved on: fn owns
// what it reads (captured by value or shared), and refers only to what outlives the loop.
template <typename F>
auto call_on_main(F fn, std::chrono::milliseconds timeout) -> std::optional<decltype(fn())> {
  using R = decltype(fn());
  if (is_main_thread()) return fn();
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  run_on_main([promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); });
  if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  return future.get();
}

}  // namespace ql
