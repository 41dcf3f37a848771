#include "platform/runtime/interrupts.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <cstdio>

using namespace platform::runtime;

namespace {

// A noted signal does not end the process: the program looks at it, says what it keeps and ends
// through it, so that its caller sees the signal. An ignored SIGHUP (nohup) stays ignored.
TEST(InterruptsDeathTest, ANotedSignalEndsTheProcessOnlyWhenTheProgramSaysSo) {
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        catchInterrupts();
        std::raise(SIGHUP);
        if (pendingInterrupt() != 0) std::_Exit(3);
        std::raise(SIGTERM);
        std::raise(SIGINT);  // the first one counts
        std::fprintf(stderr, "%s\n", interruptedText(pendingInterrupt()).c_str());
        endThroughSignal(pendingInterrupt());
      },
      ::testing::KilledBySignal(SIGTERM), "^durch SIGTERM unterbrochen\n$");
}

}  // namespace
