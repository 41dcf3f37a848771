/*
 * Checks the exit-code clamp at its edges. Death tests, run in a child process, check that hooks
 * run latest first, that a removed hook never runs, and that a hook stopping again sets the final
 * exit code.
 */
#include "platform/runtime/stop.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace platform::runtime;

namespace {

TEST(Stop, ReturnCodesBeyondAByteBecome255) {
  EXPECT_EQ(exitCodeOf(0), 0);
  EXPECT_EQ(exitCodeOf(17), 17);
  EXPECT_EQ(exitCodeOf(255), 255);
  EXPECT_EQ(exitCodeOf(256), 255);
  EXPECT_EQ(exitCodeOf(-1), 255);
  // 2^40 does not fit an int, so the clamp must compare the 64-bit value before any cast.
  EXPECT_EQ(exitCodeOf(1LL << 40), 255);
}

TEST(StopDeathTest, HooksRunLatestFirstOnceEachThenTheProcessEnds) {
  EXPECT_EXIT(
      {
        atStop([] { std::cerr << "files closed\n"; });
        int gone = atStop([] { std::cerr << "never\n"; });
        atStop([] {
          std::cerr << "terminal back\n";
          stopRun(3);  // a hook that stops again does not run the hooks twice
        });
        removeAtStop(gone);
        stopRun(300);
      },
      ::testing::ExitedWithCode(3), "^terminal back\nfiles closed\n$");
}

TEST(StopDeathTest, ExitCodeIsTheReturnCode) {
  EXPECT_EXIT(stopRun(42), ::testing::ExitedWithCode(42), "");
  EXPECT_EXIT(stopRun(1000), ::testing::ExitedWithCode(255), "");
}

}  // namespace
