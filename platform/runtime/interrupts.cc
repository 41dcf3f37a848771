/*
 * Installs one handler for SIGINT, SIGTERM and SIGHUP that only records the first signal and ends
 * lock waits; the program polls pendingInterrupt and ends itself with endThroughSignal.
 */
#include "platform/runtime/interrupts.h"

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/door/lock.h"

namespace platform::runtime {

namespace {

volatile std::sig_atomic_t gSignal = 0;

void noteSignal(int signal) {
  // Only the first signal is kept, so a later one cannot change the signal that the process
  // finally ends through.
  if (gSignal == 0) gSignal = signal;
  platform::door::endWaits();  // a wait for a lock (the handler's, say) ends at once
}

}  // namespace

void catchInterrupts() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = noteSignal;
    sigemptyset(&act.sa_mask);
    // SA_RESTART lets interrupted system calls resume, so the work goes on until the program next
    // looks at pendingInterrupt.
    act.sa_flags = SA_RESTART;
    sigaction(signal, &act, nullptr);
  }
}

int pendingInterrupt() { return gSignal; }

std::string interruptName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "Signal " + std::to_string(signal);
  }
}

std::string interruptedText(int signal) { return "durch " + interruptName(signal) + " unterbrochen"; }

void endThroughSignal(int signal) {
  std::fflush(nullptr);
  // The default action is restored and the signal unblocked, so raise ends the process with that
  // signal; _Exit only runs when the default action does not end it.
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signal);
  std::_Exit(128 + signal);  // a signal whose default action does not end the process
}

namespace testing {
void setPendingInterrupt(int signal) { gSignal = signal; }
}  // namespace testing

}  // namespace platform::runtime
