#include "support/main_context.hpp"

#include <glib.h>

#include <chrono>

namespace ql::test {

bool pump_until(const std::function<bool()>& done) {
  // A ticking source keeps the blocking iteration from sleeping past the bound.
  guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return done();
}

void pump_ready() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace ql::test
