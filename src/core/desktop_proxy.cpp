/*
 * Finds the proxy for an origin off the caller's thread and keeps the answer for a time. route
 * answers from the kept map or queues the origin; a single worker in run takes origins in turn,
 * ask puts the question on a detached thread, and answer stores the result and calls those
 * waiting. They share State under one mutex, with one condition variable for new questions,
 * answers and stopping. Callbacks run with the mutex released, so they may call route again.
 */
#include "core/desktop_proxy.hpp"

#include <gio/gio.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <utility>
#include <vector>

#include <pthread.h>

#include "core/debug_log.hpp"
#include "core/gobject_ptr.hpp"

namespace ql {
namespace {

using Clock = std::chrono::steady_clock;

// GLib picks the desktop's resolver once per process (GNOME settings, libproxy, the
// environment). An answer it cannot give counts as direct, as GLib's own clients read it.
std::string ask_resolver(const std::string& origin, const std::stop_token& stop) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (!resolver) return {};
  const GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  // Turns a stop request into a cancelled lookup. Declared after cancellable, so it is
  // unregistered before the object behind the raw pointer is released.
  const std::stop_callback abandon(stop, [raw = cancellable.get()] { g_cancellable_cancel(raw); });
  GError* error = nullptr;
  const GStrvPtr proxies(
      g_proxy_resolver_lookup(resolver, origin.c_str(), cancellable.get(), &error));
  const GErrorPtr failure(error);
  // Only the first proxy of the resolver's list is used.
  return proxies ? curl_proxy_of(proxies.get()[0]) : std::string();
}

// One question to the resolver, asked on a thread of its own.
struct Question {
  std::string origin;
  bool answered = false;  // guarded by State::mutex
  std::string proxy;
  std::stop_source stop;
};

}  // namespace

struct DesktopProxy::State {
  struct Kept {
    std::string proxy;
    Clock::time_point until;
  };

  std::chrono::milliseconds bound;
  std::chrono::milliseconds keep;

  std::mutex mutex;  // guards every member below and each Question's answer
  std::condition_variable changed;
  bool stopping = false;
  std::map<std::string, Kept> kept;
  std::map<std::string, std::vector<Routed>> waiting;  // by origin
  std::deque<std::string> questions;                   // origins not yet asked

  // Past the bound the question is abandoned and the origin goes direct; stopping abandons it
  // at once.
  std::string ask(const std::shared_ptr<State>& self, const std::string& origin) {
    // Shared with the detached thread, which may finish after this call has given up.
    auto question = std::make_shared<Question>();
    question->origin = origin;
    try {
      std::thread([self, question] {
        std::string proxy = ask_resolver(question->origin, question->stop.get_token());
        std::lock_guard lock(self->mutex);
        question->proxy = std::move(proxy);
        question->answered = true;
        self->changed.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      return {};
    }
    std::unique_lock lock(mutex);
    // Wake-ups for other reasons arrive here too, so the predicate decides.
    changed.wait_until(lock, Clock::now() + bound, [&] { return stopping || question->answered; });
    if (question->answered) return question->proxy;
    question->stop.request_stop();
    if (!stopping) debug_log("desktop proxy: no answer for " + origin + " in time; going direct");
    return {};
  }

  void run(const std::shared_ptr<State>& self) {
    for (;;) {
      std::string origin;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return stopping || !questions.empty(); });
        if (stopping) return;
        origin = std::move(questions.front());
        questions.pop_front();
      }
      const std::string proxy = ask(self, origin);
      answer(origin, proxy);
    }
  }

  void answer(const std::string& origin, const std::string& proxy) {
    std::vector<Routed> routes;
    {
      std::lock_guard lock(mutex);
      if (stopping) return;  // stop() answers whoever still waits
      // A direct route taken after a timeout is kept too, so a hanging resolver does not cost the
      // full bound on each request. Storing it and taking the waiting list under one lock means
      // that a later route finds the answer and an earlier one is in the list.
      kept[origin] = Kept{proxy, Clock::now() + keep};
      if (auto it = waiting.find(origin); it != waiting.end()) {
        routes = std::move(it->second);
        waiting.erase(it);
      }
    }
    for (Routed& then : routes) then(proxy);
  }
};

std::string curl_proxy_of(const char* glib_proxy) {
  std::string proxy = glib_proxy ? glib_proxy : "";
  if (proxy.empty() || proxy.rfind("direct://", 0) == 0) return {};
  if (proxy.rfind("socks://", 0) == 0) proxy = "socks5://" + proxy.substr(8);
  return proxy;
}

DesktopProxy::DesktopProxy(std::chrono::milliseconds bound, std::chrono::milliseconds keep)
    : state_(std::make_shared<State>()) {
  // Set before the worker starts, so these writes need no lock.
  state_->bound = bound;
  state_->keep = keep;
  thread_ = std::thread([state = state_] { state->run(state); });
  pthread_setname_np(thread_.native_handle(), "ql-proxy");
}

DesktopProxy::~DesktopProxy() {
  stop();
}

void DesktopProxy::route(const std::string& origin, Routed then) {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  if (state.stopping) {
    lock.unlock();
    then({});
    return;
  }
  if (auto it = state.kept.find(origin);
      it != state.kept.end() && Clock::now() < it->second.until) {
    // Copied while locked, since the worker may overwrite the entry afterwards.
    const std::string proxy = it->second.proxy;
    lock.unlock();
    then(proxy);
    return;
  }
  std::vector<Routed>& waiting = state.waiting[origin];
  waiting.push_back(std::move(then));
  // Only the first to wait queues the origin; later ones share its answer. The list stays in place
  // while the question is open, so the origin is not queued twice.
  if (waiting.size() == 1) {
    state.questions.push_back(origin);
    state.changed.notify_all();
  }
}

void DesktopProxy::stop() {
  std::map<std::string, std::vector<Routed>> waiting;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->questions.clear();
    // These callbacks now belong to this call alone: answer returns once stopping is set, and a
    // second stop finds an empty map.
    waiting.swap(state_->waiting);
  }
  state_->changed.notify_all();
  // Joined first, so the callbacks below do not overlap with one on the worker. A callback running
  // on the worker must not call stop, which would make the thread join itself.
  if (thread_.joinable()) thread_.join();
  for (auto& [origin, routes] : waiting) {
    for (Routed& then : routes) then({});
  }
}

}  // namespace ql
