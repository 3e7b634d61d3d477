#pragma once
// One loopback server standing in for every engine host, the real shared client, cool-down
// stamps of the test's own and a clock the test sets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/http_client.hpp"
#include "support/loopback_server.hpp"
#include "translate/engine_support.hpp"

namespace ql::test {

class EngineTest : public ::testing::Test {
 protected:
  EngineTest();

  // Every host points at `server`; the OpenAI base is its /v1.
  EngineContext context();
  EngineHosts loopback_hosts() const;

  LoopbackServer server;
  std::shared_ptr<HttpClient> client;
  std::atomic<std::uint64_t> google_stamp{0};
  std::atomic<std::uint64_t> youdao_stamp{0};
  std::uint64_t clock_ms = 1'700'000'000'000;
};

// The decoding failure every engine reports for a body that is not what it expects.
inline const char* kDecodingText = "error decoding response body";

}  // namespace ql::test
