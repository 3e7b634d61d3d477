/*
 * Hands functions to the default GLib context as one-shot sources. Each function is boxed on the
 * heap; the dispatch callback runs it and the source's destroy notify frees it. The recorded
 * thread id tells the loop thread from others, so mark_main_thread has to come before anything
 * that asks.
 */
#include "core/main_loop.hpp"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/gobject_ptr.hpp"

namespace ql {
namespace {

// Holds the id of no thread until marked; before that, is_main_thread is false everywhere.
std::atomic<std::thread::id> g_main_thread_id{};

gboolean run_queued(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  // Removing the source triggers destroy_queued; a source destroyed without having run frees its
  // box the same way.
  return G_SOURCE_REMOVE;
}

void destroy_queued(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void mark_main_thread() {
  g_main_thread_id = std::this_thread::get_id();
}

bool is_main_thread() {
  return g_main_thread_id.load() == std::this_thread::get_id();
}

void expect_loop_thread([[maybe_unused]] const char* what) {
#if QUORLIN_TEST_HOOKS
  if (is_main_thread()) return;
  std::fprintf(stderr, "Quorlin: %s off the event-loop thread\n", what);
  std::abort();
#endif
}

void run_on_main(std::function<void()> fn) {
  // An idle source at one fixed priority keeps submissions in order across threads.
  auto* boxed = new std::function<void()>(std::move(fn));
  const GSourcePtr source(g_idle_source_new());
  // Idle sources start at a lower priority, where steady default-priority work could hold them
  // back.
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(source.get(), run_queued, boxed, destroy_queued);
  g_source_attach(source.get(), g_main_context_default());
}

void run_or_queue_on_main(std::function<void()> fn) {
  if (is_main_thread())
    fn();
  else
    run_on_main(std::move(fn));
}

void run_on_main_after(std::chrono::milliseconds delay, std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  const GSourcePtr source(g_timeout_source_new(static_cast<guint>(delay.count())));
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(source.get(), run_queued, boxed, destroy_queued);
  g_source_attach(source.get(), g_main_context_default());
}

}  // namespace ql
