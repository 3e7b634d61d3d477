/*
 * Connects the engines to the loopback server; the constructor throws because gtest's fatal
 * assertions cannot be used there, and a context borrows the fixture's clock and stamps, so it
 * must not outlive the fixture.
 */
#include "engine_fixture.hpp"

namespace ql::test {

EngineTest::EngineTest() {
  auto created = HttpClient::create();
  if (!created.ok()) throw std::runtime_error(created.error().message);
  client = created.value();
}

EngineHosts EngineTest::loopback_hosts() const {
  EngineHosts hosts;
  hosts.google = hosts.youdao = hosts.deepl_free = hosts.deepl_pro = hosts.vendor =
      server.base_url();
  hosts.openai = server.base_url() + "/v1";
  return hosts;
}

EngineContext EngineTest::context() {
  return EngineContext{*client, loopback_hosts(), [this] { return clock_ms; }, google_stamp,
                       youdao_stamp};
}

}  // namespace ql::test
