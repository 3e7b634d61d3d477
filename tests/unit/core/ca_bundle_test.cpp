// https on loopback: a certificate made for the test is trusted only through QL_CA_BUNDLE,
// never by switching checks off.
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>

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

// `openssl s_server -www` on an ephemeral loopback port; answers GET with a status page.
class TlsServer {
 public:
  TlsServer(const std::string& cert, const std::string& key) {
    std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert",
                                     cert,      "-key",     key,       "-www"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    gint out_fd = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(
            nullptr, args.data(), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
            nullptr, &pid_, nullptr, &out_fd, nullptr, &error)) {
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

TEST(HttpClientTls, TrustsALoopbackCertificateOnlyThroughTheExtraBundle) {
  test::bypass_proxies_for_loopback();
  test::TempDir dir;
  const std::string cert = (dir / "cert.pem").string();
  const std::string key = (dir / "key.pem").string();
  ASSERT_TRUE(
      run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
           "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
           "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"}));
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

TEST(HttpClientTls, AnUnreadableBundleStopsTheClientFromBeingBuilt) {
  test::TempDir dir;
  std::ofstream(dir / "empty.pem") << "not a certificate\n";
  for (std::string path : {(dir / "missing.pem").string(), (dir / "empty.pem").string()}) {
    HttpClientOptions options;
    options.extra_ca_file = path;
    auto client = HttpClient::create(options);
    EXPECT_FALSE(client.ok()) << path;
  }
}

}  // namespace
}  // namespace ql
