#pragma once
// The desktop's proxy for each address a request goes to. GLib's resolver speaks for the
// desktop (GNOME's proxy settings with the hosts they exempt, libproxy, a PAC script), and it
// may run a script or ask another program, so it is asked on a thread of its own and waited
// for with a bound; its answer is kept a while for each scheme, host and port.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace ql {

// A proxy as GLib names it, as curl takes it: "" for a direct connection.
std::string curl_proxy_of(const char* glib_proxy);

class DesktopProxy {
 public:
  // The proxy for an origin ("" for direct), called exactly once.
  using Routed = std::function<void(const std::string& proxy)>;

  // `bound`: how long one question to the resolver is waited for; past it the origin goes
  // direct. `keep`: how long an answer stands before the resolver is asked again.
  DesktopProxy(std::chrono::milliseconds bound, std::chrono::milliseconds keep);
  ~DesktopProxy();
  DesktopProxy(const DesktopProxy&) = delete;
  DesktopProxy& operator=(const DesktopProxy&) = delete;

  // `origin` is "scheme://host[:port]/". `then` runs at once (on the caller's thread) when an
  // answer is kept or the resolver's thread has stopped, else on that thread once the
  // resolver answered or the bound passed.
  void route(const std::string& origin, Routed then);

  // Answers every origin still waiting as direct and ends the resolver's thread (a question
  // still open is abandoned to its own thread, which ends by itself).
  void stop();

 private:
  struct State;  // shared with the threads that ask the resolver, which may outlive this
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace ql
