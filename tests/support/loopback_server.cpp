/*
 * Answers HTTP/1.1 requests on loopback sockets with replies a test has scripted per path. One
 * thread accepts connections and starts a thread for each; that thread reads a request, logs it,
 * picks its reply and writes it, then loops while the connection stays open. The test and these
 * threads share the queues, standing replies, log and thread list under one mutex, and a condition
 * variable wakes a test that waits for requests. An eventfd is polled beside the sockets, so a
 * single write to it ends their waits and lets the destructor join them.
 */
#include "support/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace ql::test {
namespace {

// Tested before each read, so the buffer can pass this by up to one 16 KiB chunk before the
// connection is dropped.
constexpr std::size_t kMaxHead = 64 * 1024;
// Compared with the announced Content-Length; a larger request ends the connection without being
// logged.
constexpr std::size_t kMaxBody = 64 * 1024 * 1024;

// The sizes must be compared first, because std::equal takes no end for b. The casts keep bytes
// above 127 from reaching tolower as negative values, which is undefined.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Strips blanks and tabs only: "  12 " has begin 2 and end 3, which gives "12". A text of nothing
// but blanks gives "".
std::string trim(std::string_view text) {
  auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

// The host must be a dotted IPv4 address, since inet_pton resolves no names: "localhost" throws.
sockaddr_in loopback_address(std::uint16_t port, const char* host = "127.0.0.1") {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, host, &addr.sin_addr) != 1) throw std::runtime_error("not an address");
  return addr;
}

std::uint16_t bound_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

// Binds to port 0, so the kernel picks a free port, which bound_port reads back. The caller owns
// the returned descriptor.
int listen_on_loopback(int backlog, const std::string& host = "127.0.0.1") {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr = loopback_address(0, host.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    throw std::runtime_error("cannot listen on " + host);
  }
  return fd;
}

// Waits until fd is ready or the stop fd fires; false on stop, error or time-out.
bool wait_ready(int fd, short events, int stop_fd, int timeout_ms) {
  pollfd fds[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
  for (;;) {
    int rc = poll(fds, 2, timeout_ms);
    // A signal restarts the wait with the full time-out.
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    // Stop is looked at first, so it wins even when fd is ready too. An error or hang-up on fd
    // counts as ready, and the recv or send that follows reports it.
    if (fds[1].revents) return false;
    return true;
  }
}

// Borrows both descriptors; the thread started in accept_loop closes the socket once serve
// returns.
class Stream {
 public:
  Stream(int fd, int stop_fd) : fd_(fd), stop_fd_(stop_fd) {}

  // Reads more bytes into buf; false on end of stream, error or stop.
  bool read_more(std::string& buf) {
    if (!wait_ready(fd_, POLLIN, stop_fd_, -1)) return false;
    char chunk[16 * 1024];
    ssize_t n;
    do {
      n = recv(fd_, chunk, sizeof chunk, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  // One send may take only part of the data, so the rest is sent in further rounds. MSG_NOSIGNAL
  // turns a write to a client that has hung up into an error instead of a SIGPIPE that would end
  // the test process.
  bool write_all(std::string_view data) {
    while (!data.empty()) {
      if (!wait_ready(fd_, POLLOUT, stop_fd_, -1)) return false;
      ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  int fd_;
  int stop_fd_;
};

// The announced length is passed in apart from the body, so a reply can announce more than is
// sent. A Content-Length among the reply's own headers takes precedence and is written as given.
std::string status_head(const MockReply& reply, std::size_t announced_length) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                     (reply.reason.empty() ? std::string("Mock") : reply.reason) + "\r\n";
  bool has_length = false;
  for (const auto& [name, value] : reply.headers) {
    if (iequals(name, "Content-Length")) has_length = true;
    head += name + ": " + value + "\r\n";
  }
  if (!has_length && !reply.omit_length) {
    head += "Content-Length: " + std::to_string(announced_length) + "\r\n";
  }
  if (reply.close_connection || reply.omit_length) head += "Connection: close\r\n";
  return head + "\r\n";
}

}  // namespace

std::string RecordedRequest::path() const {
  return target.substr(0, target.find('?'));
}

std::string RecordedRequest::query() const {
  auto mark = target.find('?');
  return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

bool RecordedRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return iequals(h.first, name); });
}

// An absent header and an empty one both give ""; has_header tells them apart.
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return {};
}

void bypass_proxies_for_loopback() {
  static std::once_flag once;
  std::call_once(once, [] {
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // The list above exempts only those hosts from the desktop's proxy; GLib's resolver that
    // knows of no proxy keeps every other host of a test off the desktop's too.
    setenv("GIO_USE_PROXY_RESOLVER", "dummy", 1);
  });
}

LoopbackServer::LoopbackServer() : LoopbackServer("127.0.0.1") {}

LoopbackServer::LoopbackServer(std::string host) : host_(std::move(host)) {
  bypass_proxies_for_loopback();
  listen_fd_ = listen_on_loopback(64, host_);
  port_ = bound_port(listen_fd_);
  stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd_ < 0) {
    // The destructor does not run when the constructor throws, so the listening socket is closed
    // here.
    close(listen_fd_);
    throw std::runtime_error("eventfd failed");
  }
  // Started last, because accept_loop polls both descriptors at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// Nothing reads the eventfd, so after this one write it stays readable for every thread that polls
// it. The acceptor is joined first, since it alone adds to connections_, and the descriptors are
// closed only when no thread can use them.
LoopbackServer::~LoopbackServer() {
  std::uint64_t one = 1;
  (void)!write(stop_fd_, &one, sizeof one);
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but joined without it: connection threads lock mutex_ in record and
    // next_reply, and joining them while holding it would deadlock.
    connections.swap(connections_);
  }
  for (auto& thread : connections) thread.join();
  close(listen_fd_);
  close(stop_fd_);
}

std::string LoopbackServer::base_url() const {
  return "http://" + host_ + ":" + std::to_string(port_);
}

// The key is compared with RecordedRequest::path(), so a path given here with a query never
// matches.
void LoopbackServer::enqueue(const std::string& path, MockReply reply) {
  std::lock_guard lock(mutex_);
  queued_[path].push_back(std::move(reply));
}

void LoopbackServer::set_standing_reply(const std::string& path, MockReply reply) {
  std::lock_guard lock(mutex_);
  standing_[path] = std::move(reply);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::size_t LoopbackServer::request_count() const {
  std::lock_guard lock(mutex_);
  return log_.size();
}

// Counts what the log holds now, so clear_log starts the count again. Returns at once when enough
// are logged already, and false on time-out.
bool LoopbackServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return logged_.wait_for(lock, timeout, [&] { return log_.size() >= count; });
}

void LoopbackServer::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

void LoopbackServer::record(RecordedRequest request) {
  {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(request));
  }
  logged_.notify_all();
}

// A queued reply is moved out and used up, while a standing one is copied and stays. With A queued
// and S standing, three requests get A, S, S.
std::optional<MockReply> LoopbackServer::next_reply(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (auto it = queued_.find(path); it != queued_.end() && !it->second.empty()) {
    MockReply reply = std::move(it->second.front());
    it->second.pop_front();
    return reply;
  }
  if (auto it = standing_.find(path); it != standing_.end()) return it->second;
  return std::nullopt;
}

// Works towards a fixed deadline, so signals do not lengthen the wait. A poll error other than
// EINTR counts as stopping, which makes serve end the connection.
bool LoopbackServer::wait_stop_for(std::chrono::milliseconds duration) const {
  pollfd fd{stop_fd_, POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    int rc = poll(&fd, 1, static_cast<int>(left.count()));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return true;
  }
}

void LoopbackServer::accept_loop() {
  for (;;) {
    if (!wait_ready(listen_fd_, POLLIN, stop_fd_, -1)) return;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    // Sends small writes, such as trickled pieces, without holding them back until earlier ones
    // are acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mutex_);
    std::size_t connection = ++accepted_;
    // Closing here covers every return in serve. A finished thread stays in the list until the
    // destructor joins it.
    connections_.emplace_back([this, fd, connection] {
      serve(fd, connection);
      close(fd);
    });
  }
}

void LoopbackServer::serve(int fd, std::size_t connection) {
  Stream stream(fd, stop_fd_);
  // Lives across requests: bytes read beyond one request are the start of the next on the same
  // connection.
  std::string buf;
  for (;;) {
    std::size_t head_end;
    while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
      if (buf.size() > kMaxHead || !stream.read_more(buf)) return;
    }
    RecordedRequest request;
    request.connection = connection;
    request.head = buf.substr(0, head_end + 4);
    buf.erase(0, head_end + 4);

    // This view and those cut from it point into request.head, which must stay unchanged until
    // parsing is done.
    std::string_view head = request.head;
    auto line_end = head.find("\r\n");
    std::string_view request_line = head.substr(0, line_end);
    // Splits at the first and last space: in "GET /a?b=1 HTTP/1.1" these are at 3 and 10, so the
    // target is the 6 characters from 4. With fewer than two spaces the connection ends, unlogged.
    auto sp1 = request_line.find(' ');
    auto sp2 = request_line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return;
    request.method = std::string(request_line.substr(0, sp1));
    request.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
    request.version = std::string(request_line.substr(sp2 + 1));

    std::size_t content_length = 0;
    bool expects_continue = false;
    for (std::size_t pos = line_end + 2; pos < head.size();) {
      auto end = head.find("\r\n", pos);
      std::string_view line = head.substr(pos, end - pos);
      pos = end + 2;
      if (line.empty()) break;
      auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string name(line.substr(0, colon));
      std::string value = trim(line.substr(colon + 1));
      if (iequals(name, "Content-Length")) {
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), content_length);
        // The whole value must be a number that fits: "", "12x" and an overflow each end the
        // connection before the request is logged.
        if (ec != std::errc() || end != value.data() + value.size()) return;
      }
      if (iequals(name, "Expect") && iequals(value, "100-continue")) expects_continue = true;
      if (iequals(name, "Transfer-Encoding")) return;  // the clients under test never chunk
      request.headers.emplace_back(std::move(name), std::move(value));
    }
    if (content_length > kMaxBody) return;
    // Must go out before the body is awaited, since such a client may hold its body back until it
    // sees this.
    if (expects_continue && !stream.write_all("HTTP/1.1 100 Continue\r\n\r\n")) return;
    while (buf.size() < content_length) {
      if (!stream.read_more(buf)) return;
    }
    request.body = buf.substr(0, content_length);
    buf.erase(0, content_length);

    // Copied first, because record takes the request by move.
    const std::string path = request.path();
    // Logged before any reply or delay, so a client that has its answer finds its request in the
    // log, and unanswered requests are there too.
    record(std::move(request));

    std::optional<MockReply> scripted = next_reply(path);
    MockReply reply;
    if (scripted) {
      reply = std::move(*scripted);
    } else {
      reply.status = 404;
      reply.reason = "Not Found";
      reply.body = "no reply queued for " + path;
    }

    if (reply.never_answer) {
      (void)wait_stop_for(std::chrono::hours(1));
      return;
    }
    if (reply.delay.count() > 0 && wait_stop_for(reply.delay)) return;

    if (reply.reset_after_headers) {
      // A body of 7 bytes is announced as 7 but only 3 are sent, so the client sees it cut short.
      std::string out =
          status_head(reply, reply.body.size()) + reply.body.substr(0, reply.body.size() / 2);
      (void)stream.write_all(out);
      linger hard{1, 0};  // close with RST instead of FIN
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      return;
    }

    if (reply.trickle_bytes == 0) {
      // One write for head and body: a split reply would wait on the client's delayed ACK.
      if (!stream.write_all(status_head(reply, reply.body.size()) + reply.body)) return;
    } else {
      if (!stream.write_all(status_head(reply, reply.body.size()))) return;
      // A body of 10 bytes with trickle_bytes 4 goes out as 4, 4 and 2, with a wait after the
      // first two pieces and none after the last.
      for (std::size_t sent = 0; sent < reply.body.size(); sent += reply.trickle_bytes) {
        if (!stream.write_all(std::string_view(reply.body).substr(sent, reply.trickle_bytes))) {
          return;
        }
        if (sent + reply.trickle_bytes < reply.body.size() &&
            wait_stop_for(reply.trickle_interval)) {
          return;
        }
      }
    }
    if (reply.close_connection || reply.omit_length) return;
  }
}

// The kernel picks the port and it is released at once; nothing reserves it afterwards.
std::uint16_t closed_port() {
  bypass_proxies_for_loopback();
  int fd = listen_on_loopback(1);
  std::uint16_t port = bound_port(fd);
  close(fd);
  return port;
}

StalledListener::StalledListener() {
  bypass_proxies_for_loopback();
  // With a backlog of 0 the kernel queues one finished connection; while that one is never
  // accepted, it drops the SYN of every further one, which then hangs in its connect.
  listen_fd_ = listen_on_loopback(0);
  port_ = bound_port(listen_fd_);
  // Opens connections until one hangs, at most eight. They stay open in fillers_ so that they keep
  // their places in the queue until the destructor; if none hangs, stalled_ stays false.
  for (int i = 0; i < 8 && !stalled_; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    fillers_.push_back(fd);
    sockaddr_in addr = loopback_address(port_);
    // A connection that completes at once found room in the queue, so the next one is tried.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) continue;
    if (errno != EINPROGRESS) break;
    pollfd pfd{fd, POLLOUT, 0};
    if (poll(&pfd, 1, 300) == 0) stalled_ = true;  // still not connected: the queue is full
  }
}

StalledListener::~StalledListener() {
  for (int fd : fillers_) close(fd);
  close(listen_fd_);
}

}  // namespace ql::test
