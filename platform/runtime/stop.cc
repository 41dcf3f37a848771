/*
 * Keeps stop hooks in one mutex-guarded list. atStop appends with ids counting up from 1, and
 * removeAtStop filters by id. runStopHooks takes hooks from the back, and stopRun runs them,
 * flushes all output and exits with a code clamped to a byte.
 */
#include "platform/runtime/stop.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::runtime {

namespace {
struct Hooks {
  std::mutex mu;
  int next = 1;
  std::vector<std::pair<int, std::function<void()>>> list;
};
Hooks& hooks() {
  static Hooks h;
  return h;
}
}  // namespace

int atStop(std::function<void()> fn) {
  Hooks& h = hooks();
  std::lock_guard lock(h.mu);
  int id = h.next++;
  h.list.emplace_back(id, std::move(fn));
  return id;
}

void removeAtStop(int id) {
  Hooks& h = hooks();
  std::lock_guard lock(h.mu);
  std::erase_if(h.list, [id](const auto& e) { return e.first == id; });
}

void runStopHooks() {
  Hooks& h = hooks();
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(h.mu);
      if (h.list.empty()) return;
      fn = std::move(h.list.back().second);
      h.list.pop_back();  // taken off before it runs: a hook that stops again does not rerun
    }
    // Called outside the lock, so a hook that calls stopRun reenters runStopHooks without deadlock
    // and sees only the hooks not yet taken.
    if (fn) fn();
  }
}

int exitCodeOf(std::int64_t returnCode) {
  return (returnCode >= 0 && returnCode <= 255) ? static_cast<int>(returnCode) : 255;
}

void stopRun(std::int64_t returnCode) {
  runStopHooks();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::exit(exitCodeOf(returnCode));
}

}  // namespace platform::runtime
