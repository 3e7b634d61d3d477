#pragma once
// A scriptable HTTP/1.1 server on 127.0.0.1 for tests of everything that talks to a remote
// service. Replies are queued per path; every request is logged exactly as it arrived.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace ql::test {

using MockHeaders = std::vector<std::pair<std::string, std::string>>;

struct MockReply {
  int status = 200;
  std::string reason;  // the status line's phrase; empty gives "Mock"
  MockHeaders headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // silence before the status line

  // Sends the body in pieces of this many bytes, one piece per interval (0: all at once).
  std::size_t trickle_bytes = 0;
  std::chrono::milliseconds trickle_interval{0};

  // Sends the headers (announcing the whole body) and the first half of the body, then
  // resets the connection.
  bool reset_after_headers = false;
  // Reads the request, then says nothing until the server stops.
  bool never_answer = false;
  // Ends the connection after this reply instead of keeping it open for the next request.
  bool close_connection = false;
  // Sends no Content-Length: the body ends when the connection closes (implies the above).
  bool omit_length = false;

  static MockReply json(std::string body, int status = 200) {
    MockReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json"}};
    reply.body = std::move(body);
    return reply;
  }
};

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query, exactly as sent
  std::string version;
  MockHeaders headers;  // names as sent, values without surrounding blanks, in order
  std::string body;
  std::string head;            // request line and header lines, byte for byte
  std::size_t connection = 0;  // which accepted connection carried it, counted from 1

  std::string path() const;                         // target without its query
  std::string query() const;                        // after '?', "" when none
  bool has_header(std::string_view name) const;     // name compared without case
  std::string header(std::string_view name) const;  // first value, "" when absent
};

// Creating a server also makes sure that proxy variables of the environment never route
// loopback requests through a proxy.
class LoopbackServer {
 public:
  LoopbackServer();
  // On another loopback address (127.0.0.0/8), for a host a test tells apart from 127.0.0.1.
  explicit LoopbackServer(std::string host);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base_url() const;  // "http://127.0.0.1:PORT" (or its own host's)

  // Replies for requests to `path` (query ignored), used once each in order. A request with
  // no queued reply gets the path's standing reply if one is set, else a 404.
  void enqueue(const std::string& path, MockReply reply);
  void set_standing_reply(const std::string& path, MockReply reply);

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  // Waits (bounded) until at least `count` requests have been logged.
  bool wait_for_requests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  void clear_log();

 private:
  void accept_loop();
  void serve(int fd, std::size_t connection);
  std::optional<MockReply> next_reply(const std::string& path);
  bool wait_stop_for(std::chrono::milliseconds duration) const;  // true when stopping
  void record(RecordedRequest request);

  std::string host_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;  // an eventfd that turns readable when the server stops
  std::uint16_t port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  std::map<std::string, std::deque<MockReply>> queued_;
  std::map<std::string, MockReply> standing_;
  std::vector<RecordedRequest> log_;
  std::vector<std::thread> connections_;
  std::size_t accepted_ = 0;
};

// Sets no_proxy/NO_PROXY to the loopback names and keeps the desktop's proxy out of the
// process (once per process, before threads start).
void bypass_proxies_for_loopback();

// A loopback port where nothing listens (connections are refused).
std::uint16_t closed_port();

// A listener whose accept queue is full and never drained: a new connection to it never
// completes, so a client runs into its connect time-out.
class StalledListener {
 public:
  StalledListener();
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;

  // False when the kernel could not be brought to stall connections (then tests skip).
  bool stalled() const { return stalled_; }
  std::uint16_t port() const { return port_; }

 private:
  int listen_fd_ = -1;
  std::vector<int> fillers_;
  std::uint16_t port_ = 0;
  bool stalled_ = false;
};

}  // namespace ql::test
