/*
 * Checks a gate that keeps callbacks until it is opened, then runs them in the order added and
 * runs later ones at once.
 */
#include "core/once_gate.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ql {
namespace {

TEST(OnceGate, HoldsWorkUntilOpenThenRunsItInOrder) {
  OnceGate gate;
  std::string ran;
  gate.when_open([&] { ran += "a"; });
  gate.when_open([&] { ran += "b"; });
  EXPECT_EQ(ran, "");
  EXPECT_FALSE(gate.is_open());
  gate.open();
  EXPECT_EQ(ran, "ab");
  EXPECT_TRUE(gate.is_open());
}

TEST(OnceGate, RunsLaterWorkAtOnceAndOpensOnlyOnce) {
  OnceGate gate;
  int runs = 0;
  gate.when_open([&] { ++runs; });
  gate.open();
  gate.open();
  EXPECT_EQ(runs, 1);
  gate.when_open([&] { ++runs; });
  EXPECT_EQ(runs, 2);
}

TEST(OnceGate, WorkAddedWhileOpeningRunsOnce) {
  OnceGate gate;
  std::string ran;
  // The inner work arrives while open() is still running the outer; it must be neither lost nor
  // run twice.
  gate.when_open([&] {
    ran += "outer ";
    gate.when_open([&] { ran += "inner"; });
  });
  gate.open();
  EXPECT_EQ(ran, "outer inner");
}

}  // namespace
}  // namespace ql
