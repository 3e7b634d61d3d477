/*
 * Checks the two limits that lower a core count: the quota in the text of a cgroup's cpu.max, and
 * the calling thread's CPU affinity.
 */
#include "core/usable_cores.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace ql {
namespace {

TEST(UsableCores, CpuMaxTextGivesTheQuotaInCores) {
  struct Case {
    const char* text;
    std::optional<double> cores;
  };
  // Quota over period: 150000 / 100000 gives 1.5 cores. "max", a zero on either side, or a missing
  // or unreadable number gives no quota.
  const Case cases[] = {
      {"200000 100000\n", 2.0},     {"150000 100000", 1.5},    {"max 100000\n", std::nullopt},
      {"", std::nullopt},           {"100000", std::nullopt},  {"0 100000", std::nullopt},
      {"abc 100000", std::nullopt}, {"50000 0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cores_of_cpu_max(c.text), c.cores) << c.text;
}

// Under taskset, or a container's cpuset, the affinity holds the process to fewer cores
// than the machine has.
TEST(UsableCores, AThreadHeldToOneCpuCountsOne) {
  std::size_t held = 0, free = 0;
  // sched_setaffinity with 0 changes just the calling thread, so a short-lived thread takes the
  // narrow mask and the test's own keeps its cores.
  std::thread([&] {
    free = usable_cores();
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    held = usable_cores();
  }).join();
  EXPECT_EQ(held, 1u);
  EXPECT_GE(free, held);
  // hardware_concurrency may return 0 when the number is unknown.
  EXPECT_LE(free, std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace ql
