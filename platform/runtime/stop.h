// Stopping the run, and the clean-up that must happen first.
//
// Layers that change the process' surroundings register a hook: the screen puts the terminal back,
// the record-file layer closes its files. `stopRun` runs every hook (the latest first, each once),
// flushes the standard streams and ends the process with the return code as exit code. A hook may
// also be dropped again when its layer has cleaned up by itself.
//
//   int hook = platform::runtime::atStop([] { endwin(); });
//   ...
//   platform::runtime::removeAtStop(hook);
//   platform::runtime::stopRun(returnCode);   // never returns
#pragma once

#include <cstdint>
#include <functional>

namespace platform::runtime {

// Registers `fn` to run before the process stops (also on a stop for a missing program). Returns
// an id for removeAtStop.
int atStop(std::function<void()> fn);
void removeAtStop(int id);

// Runs the registered hooks, latest first; each runs at most once even when a hook stops again.
void runStopHooks();

// The exit code of a return code: 0 to 255 as they are, anything else 255.
int exitCodeOf(std::int64_t returnCode);

// Runs the hooks and ends the process with exitCodeOf(returnCode).
[[noreturn]] void stopRun(std::int64_t returnCode);

}  // namespace platform::runtime
