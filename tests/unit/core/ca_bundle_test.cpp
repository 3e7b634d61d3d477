// https on loopback: a certificate made for the test is trusted only through QL_CA_BUNDLE,
// never by switching checks off.
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "core/http_client.hpp"
#include "core/http_errors.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace ql {
namespace {

bool run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  gint status = -1;
  GError* error = nullptr;
  gboolean ok = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                             nullptr, nullptr, &status, &error);
  if (error) g_error_free(error);
  return ok && g_spawn_check_wait_status(status, nullptr);
}

// `openssl s_server` on an ephemeral loopback port. It answers GET with a status page, or,
// given a folder, with the file of the path's name there, sent as it is: a whole response.
class TlsServer {
 public:
  TlsServer(const std::string& cert, const std::string& key, const std::string& folder = "") {
    std::vector<std::string> argv = {"openssl",     "s_server", "-accept",
                                     "127.0.0.1:0", "-cert",    cert,
                                     "-key",        key,        folder.empty() ? "-www" : "-HTTP"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    gint out_fd = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(
            folder.empty() ? nullptr : folder.c_str(), args.data(), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                     G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, &pid_, nullptr, &out_fd, nullptr, &error)) {
      if (error) g_error_free(error);
      return;
    }
    // The first line names the port: "ACCEPT 127.0.0.1:PORT".
    std::string seen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::smatch match;
    const std::regex accept_line("ACCEPT 127\\.0\\.0\\.1:(\\d+)");
    while (std::chrono::steady_clock::now() < deadline &&
           !std::regex_search(seen, match, accept_line)) {
      pollfd fd{out_fd, POLLIN, 0};
      if (poll(&fd, 1, 200) <= 0) continue;
      char buf[256];
      ssize_t n = read(out_fd, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<std::size_t>(n));
    }
    close(out_fd);
    if (std::regex_search(seen, match, accept_line)) port_ = std::stoi(match[1]);
  }
  ~TlsServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;
  int port() const { return port_; }

 private:
  GPid pid_ = 0;
  int port_ = 0;
};

// A certificate for the loopback names, made fresh in dir: cert.pem and key.pem.
bool make_certificate(const test::TempDir& dir) {
  return run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
              "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", (dir / "key.pem").string(),
              "-out", (dir / "cert.pem").string(), "-days", "2", "-subj", "/CN=127.0.0.1",
              "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
}

TEST(HttpClientTls, TrustsALoopbackCertificateOnlyThroughTheExtraBundle) {
  test::bypass_proxies_for_loopback();
  test::TempDir dir;
  const std::string cert = (dir / "cert.pem").string();
  const std::string key = (dir / "key.pem").string();
  ASSERT_TRUE(make_certificate(dir));
  TlsServer server(cert, key);
  ASSERT_GT(server.port(), 0) << "openssl s_server did not start";
  HttpRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";

  {
    test::ScopedEnv no_bundle("QL_CA_BUNDLE", nullptr);
    auto client = HttpClient::create();
    ASSERT_TRUE(client.ok());
    auto reply = client.value()->perform(request);
    ASSERT_FALSE(reply.ok()) << "an unknown certificate must be refused";
    EXPECT_EQ(reply.error().kind, HttpError::Kind::connect) << reply.error().text;
  }
  {
    test::ScopedEnv bundle("QL_CA_BUNDLE", cert.c_str());
    auto client = HttpClient::create();
    ASSERT_TRUE(client.ok()) << client.error().message;
    auto reply = client.value()->perform(request);
    ASSERT_TRUE(reply.ok()) << reply.error().text;
    EXPECT_EQ(reply->status, 200);
  }
}

// A transfer that began on https never goes on over plain http, wherever the redirect points;
// it leaves the host it was sent to only when the request allows that.
TEST(HttpClientTls, RedirectsStayOnHttpsAndOnTheHost) {
  test::bypass_proxies_for_loopback();
  test::TempDir dir;
  ASSERT_TRUE(make_certificate(dir));
  test::LoopbackServer plain;
  plain.set_standing_reply("/landed", test::MockReply::json("{}"));
  std::filesystem::create_directory(dir / "site");
  const auto page = [&](const std::string& name, const std::string& response) {
    test::write_file(dir / "site" / name, response);
  };
  TlsServer server((dir / "cert.pem").string(), (dir / "key.pem").string(),
                   (dir / "site").string());
  ASSERT_GT(server.port(), 0) << "openssl s_server did not start";
  const std::string port = std::to_string(server.port());
  const auto moved = [](const std::string& to) {
    return "HTTP/1.0 307 Temporary Redirect\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
  };
  page("ok", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nlanded safely");
  page("to-http", moved(plain.base_url() + "/landed"));
  page("to-http-elsewhere", moved("http://localhost:" + std::to_string(plain.port()) + "/landed"));
  page("to-other-host", moved("https://localhost:" + port + "/ok"));
  page("to-same-host", moved("/ok"));

  test::ScopedEnv bundle("QL_CA_BUNDLE", (dir / "cert.pem").c_str());
  auto client = HttpClient::create();
  ASSERT_TRUE(client.ok()) << client.error().message;
  struct Case {
    const char* path;
    Redirects redirects;
    std::string outcome;  // the body that arrived, or the error's text up to its address
  };
  const Case cases[] = {
      {"to-same-host", Redirects::same_host, "landed safely"},
      {"to-other-host", Redirects::any_host, "landed safely"},
      {"to-other-host", Redirects::same_host,
       "refused a redirect from 127.0.0.1 to another host: localhost"},
      {"to-http", Redirects::same_host, "refused a redirect from https to http: "},
      {"to-http", Redirects::any_host, "refused a redirect from https to http: "},
      {"to-http-elsewhere", Redirects::any_host, "refused a redirect from https to http: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.redirects == Redirects::any_host ? " any host" : ""));
    HttpRequest request;  // a GET: the server reads no body
    request.url = "https://127.0.0.1:" + port + "/" + c.path;
    request.redirects = c.redirects;
    auto reply = client.value()->perform(request);
    const std::string outcome =
        reply ? reply->body : reply.error().text.substr(0, c.outcome.size());
    EXPECT_EQ(outcome, c.outcome);
  }
  EXPECT_EQ(plain.request_count(), 0u) << "a request went out over plain http";
}

long resident_bytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// What HttpClient::create said about a CA file, found in a child process: a reader that waits
// for ever or grows without end is killed there (after 20 s, or 512 MiB grown) and reported as
// such, instead of taking the test down with it.
std::string create_in_child(const std::string& ca_file) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    HttpClientOptions options;
    options.extra_ca_file = ca_file;
    auto client = HttpClient::create(options);
    const std::string said = client ? "built" : client.error().message;
    (void)!write(out[1], said.data(), said.size());
    _exit(0);
  }
  close(out[1]);
  const long start = resident_bytes(pid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string said;
  std::string verdict;
  for (;;) {
    pollfd fd{out[0], POLLIN, 0};
    if (poll(&fd, 1, 100) > 0) {
      char buf[512];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (resident_bytes(pid) - start > (512l << 20)) {
      verdict = "grew without bound";
    } else if (std::chrono::steady_clock::now() > deadline) {
      verdict = "never returned";
    }
    if (!verdict.empty()) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(out[0]);
  waitpid(pid, nullptr, 0);
  return verdict.empty() ? said : verdict;
}

// Only a regular file of at most kMaxCaFileBytes is read, opened without waiting for a writer;
// anything else stops the client from being built, with the reason.
TEST(HttpClientTls, OnlyASmallRegularFileIsReadAsTheBundle) {
  test::bypass_proxies_for_loopback();  // the good file's client asks no desktop proxy
  test::TempDir dir;
  const std::string cert = (dir / "cert.pem").string();
  ASSERT_TRUE(make_certificate(dir));
  std::ofstream(dir / "empty.pem") << "not a certificate\n";
  // A certificate at the start of a file too large for one: a reader that stops at the first
  // certificate, or reads it all, would take it.
  std::filesystem::copy_file(cert, dir / "sparse.pem");
  std::filesystem::resize_file(dir / "sparse.pem", 64u << 20);
  ASSERT_EQ(mkfifo((dir / "fifo.pem").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.pem");

  struct Case {
    const char* name;
    std::string file;
    std::string said;  // what create() answered; "built" when it built the client
  };
  const auto unreadable = [](const std::string& file, const std::string& reason) {
    return "cannot read the CA file " + file + ": " + reason;
  };
  const std::string sparse = (dir / "sparse.pem").string();
  const std::string fifo = (dir / "fifo.pem").string();
  const std::string folder = (dir / "folder.pem").string();
  const std::string missing = (dir / "missing.pem").string();
  const std::string empty = (dir / "empty.pem").string();
  const Case cases[] = {
      {"good_file", cert, "built"},
      {"dev_zero", "/dev/zero", unreadable("/dev/zero", "not a regular file")},
      {"fifo_without_writer", fifo, unreadable(fifo, "not a regular file")},
      {"directory", folder, unreadable(folder, "Is a directory")},
      {"too_big_sparse_file", sparse, unreadable(sparse, "file larger than 4194304 bytes")},
      {"missing", missing, unreadable(missing, "No such file or directory")},
      {"no_certificate", empty, "no PEM certificate in the CA file " + empty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(create_in_child(c.file), c.said);
  }
}

}  // namespace
}  // namespace ql
