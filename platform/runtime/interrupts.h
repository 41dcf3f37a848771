// Interrupts of a tool that changes files: SIGINT, SIGTERM and SIGHUP are noted, not obeyed at
// once, so that the tool gives up its running work at its next look, removes what it built and will
// not use, says in one line what is kept, and then ends through the signal (its caller sees the
// usual status, 128 + the signal's number).
//
//   platform::runtime::catchInterrupts();
//   for (...) {
//     if (int s = platform::runtime::pendingInterrupt()) { ...give up...; break; }
//     ...
//   }
//   std::fprintf(stderr, "rftool: %s; ...\n", interruptedText(s).c_str());
//   platform::runtime::endThroughSignal(s);
#pragma once

#include <string>

namespace platform::runtime {

// Notes SIGINT, SIGTERM and SIGHUP from now on, each unless it is ignored (a program started with
// `nohup` keeps ignoring SIGHUP); a noted signal also ends every wait for a lock (door::endWaits).
void catchInterrupts();

// The first of them that came since catchInterrupts, 0 when none did.
int pendingInterrupt();

// "SIGINT", "SIGTERM", "SIGHUP", else "Signal N".
std::string interruptName(int signal);

// "durch SIGINT unterbrochen": the start of the line a tool gives when `signal` ended its work.
std::string interruptedText(int signal);

// Flushes the standard streams and ends the process through `signal` with its default action.
[[noreturn]] void endThroughSignal(int signal);

namespace testing {
// Makes `signal` pending as if it had come (0: none).
void setPendingInterrupt(int signal);
}  // namespace testing

}  // namespace platform::runtime
