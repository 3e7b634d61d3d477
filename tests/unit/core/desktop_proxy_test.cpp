// The desktop's proxy against a loopback proxy: GNOME's proxy settings, kept in a settings
// store of the test's own, point at a loopback server that answers as a proxy would. GLib
// picks its proxy resolver once per process, so each case runs in a process of its own.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/gobject_ptr.hpp"
#include "core/http_client.hpp"
#include "support/loopback_server.hpp"

namespace ql {
namespace {

using test::LoopbackServer;
using test::MockReply;

constexpr const char* kTarget = "http://engine.invalid/translate";

struct ProxyCase {
  const char* variable;  // the environment's list of hosts to reach directly, or null
  const char* hosts;
  bool through_proxy;
};

// GNOME's manual proxy for http, in GSettings' memory store, as the only proxy the process
// knows of: no proxy variables besides the case's own.
bool set_desktop_proxy(std::uint16_t port, const std::vector<const char*>& ignore_hosts = {}) {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"})
    unsetenv(name);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  setenv("GIO_USE_PROXY_RESOLVER", "gnome", 1);
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy.http", TRUE)
             : nullptr;
  if (!schema) return false;
  g_settings_schema_unref(schema);
  const GObjectPtr<GSettings> proxy(g_settings_new("org.gnome.system.proxy"));
  const GObjectPtr<GSettings> http(g_settings_new("org.gnome.system.proxy.http"));
  g_settings_set_string(proxy.get(), "mode", "manual");
  g_settings_set_string(http.get(), "host", "127.0.0.1");
  g_settings_set_int(http.get(), "port", port);
  if (!ignore_hosts.empty()) {
    std::vector<const char*> list = ignore_hosts;
    list.push_back(nullptr);
    g_settings_set_strv(proxy.get(), "ignore-hosts", list.data());
  }
  return true;
}

// 0 when the request went where the case says; otherwise what went wrong, on standard error.
int run_case(const ProxyCase& c) {
  LoopbackServer proxy;
  proxy.set_standing_reply(kTarget, MockReply::json("{\"via\":\"proxy\"}"));
  if (!set_desktop_proxy(proxy.port())) {
    std::fprintf(stderr, "GNOME's proxy settings schema is not installed\n");
    return 2;
  }
  if (c.variable) setenv(c.variable, c.hosts, 1);
  auto client = HttpClient::create();
  if (!client) {
    std::fprintf(stderr, "no client: %s\n", client.error().message.c_str());
    return 3;
  }
  HttpRequest request;
  request.url = kTarget;
  const HttpResult reply = client.value()->perform(request);
  const bool proxied = reply.ok() && reply->body == "{\"via\":\"proxy\"}";
  if (proxied != c.through_proxy || proxy.request_count() != (c.through_proxy ? 1u : 0u)) {
    std::fprintf(stderr, "the proxy saw %zu requests; the request %s\n", proxy.request_count(),
                 reply.ok() ? "was answered" : reply.error().text.c_str());
    return 1;
  }
  return 0;
}

TEST(DesktopProxy, CarriesEveryHostTheEnvironmentDoesNotExempt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ProxyCase cases[] = {
      {nullptr, nullptr, true},
      {"NO_PROXY", "localhost", true},
      {"no_proxy", "127.0.0.1,localhost", true},
      {"NO_PROXY", " localhost, .example.com ", true},
      {"NO_PROXY", "localhost,engine.invalid", false},
      {"no_proxy", ".invalid", false},
      {"NO_PROXY", "*", false},
  };
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(std::string(c.variable ? c.variable : "no variable") + "=" +
                 (c.hosts ? c.hosts : ""));
    EXPECT_EXIT(
        {
          const int code = run_case(c);
          std::fflush(stderr);
          std::_Exit(code);
        },
        testing::ExitedWithCode(0), "");
  }
}

struct ExemptionCase {
  const char* what;
  std::vector<const char*> ignore_hosts;  // empty: GNOME's default list
  bool loopback_direct;                   // whether 127.0.0.5 is reached directly
};

// The desktop is asked about each request's own host: a host its list exempts is reached
// directly, and the one request before it or after it to another host still goes through the
// proxy.
int run_exemption_case(const ExemptionCase& c) {
  LoopbackServer proxy;
  LoopbackServer lan_host("127.0.0.5");
  const std::string lan_target = lan_host.base_url() + "/translate";
  lan_host.set_standing_reply("/translate", MockReply::json("{\"via\":\"direct\"}"));
  proxy.set_standing_reply(kTarget, MockReply::json("{\"via\":\"proxy\"}"));
  proxy.set_standing_reply(lan_target, MockReply::json("{\"via\":\"proxy\"}"));
  if (!set_desktop_proxy(proxy.port(), c.ignore_hosts)) {
    std::fprintf(stderr, "GNOME's proxy settings schema is not installed\n");
    return 2;
  }
  auto client = HttpClient::create();
  if (!client) return 3;
  auto via = [&](const std::string& url) {
    HttpRequest request;
    request.url = url;
    const HttpResult reply = client.value()->perform(request);
    return reply.ok() ? reply->body : "failed: " + reply.error().text;
  };
  const std::string remote_first = via(kTarget);
  const std::string lan = via(lan_target);
  const std::string remote_after = via(kTarget);
  const std::string lan_expected =
      c.loopback_direct ? "{\"via\":\"direct\"}" : "{\"via\":\"proxy\"}";
  if (remote_first != "{\"via\":\"proxy\"}" || remote_after != remote_first ||
      lan != lan_expected || lan_host.request_count() != (c.loopback_direct ? 1u : 0u)) {
    std::fprintf(stderr, "remote: %s, then %s; 127.0.0.5: %s (its server saw %zu requests)\n",
                 remote_first.c_str(), remote_after.c_str(), lan.c_str(), lan_host.request_count());
    return 1;
  }
  return 0;
}

TEST(DesktopProxy, EveryHostTheDesktopExemptsIsReachedDirectly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ExemptionCase cases[] = {
      {"GNOME's default list (127.0.0.0/8)", {}, true},
      {"the address itself", {"engine.example", "127.0.0.5"}, true},
      {"a list without it", {"localhost", "127.0.0.7"}, false},
  };
  for (const ExemptionCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          const int code = run_exemption_case(c);
          std::fflush(stderr);
          std::_Exit(code);
        },
        testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace ql
