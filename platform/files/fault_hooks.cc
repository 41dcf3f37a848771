/*
 * Keeps the failures a test sets, in process-wide state behind one mutex: counted failures per
 * operation code, one-shot failing steps and a hook run before a file is replaced. hookFires
 * counts down each matching failure on every call and drops those that reach zero. The atomic flag
 * mirrors whether any counted failure remains.
 */
#include "platform/files/fault_hooks.h"

#include <atomic>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace platform::files {

namespace {

struct Failure {
  std::uint16_t operation;
  int remaining;
  FileStatus status;
};
std::mutex gHookMutex;
std::vector<Failure> gFailures;
std::atomic<bool> gAnyFailure{false};
std::set<testing::Step> gFailingSteps;
std::function<void(const std::string&)> gBeforeReplace;

}  // namespace

bool hookFires(std::uint16_t operation, FileStatus& status) {
  // Fast path: with no counted failure set, the call takes no lock.
  if (!gAnyFailure.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> guard(gHookMutex);
  bool fired = false;
  for (auto it = gFailures.begin(); it != gFailures.end();) {
    if (it->operation == 0 || it->operation == operation) {
      // Every matching entry counts down, even after one fired; only the first to reach zero sets
      // status. Example: failNth(W,1,a) then failNth(0,1,b): the next W fires both, and status
      // gets a.
      if (--it->remaining == 0) {
        if (!fired) status = it->status;
        fired = true;
        it = gFailures.erase(it);
        continue;
      }
    }
    ++it;
  }
  gAnyFailure = !gFailures.empty();
  return fired;
}

namespace testing {
void failNth(std::uint16_t operation, int n, FileStatus status) {
  std::lock_guard<std::mutex> guard(gHookMutex);
  // A count below 1 becomes 1, so the next matching call fails.
  if (n < 1) n = 1;
  gFailures.push_back({operation, n, status});
  gAnyFailure = true;
}
void clearFailures() {
  std::lock_guard<std::mutex> guard(gHookMutex);
  gFailures.clear();
  gAnyFailure = false;
  gFailingSteps.clear();
  gBeforeReplace = nullptr;
}
void failStep(Step step) {
  std::lock_guard<std::mutex> guard(gHookMutex);
  gFailingSteps.insert(step);
}
bool stepFails(Step step) {
  std::lock_guard<std::mutex> guard(gHookMutex);
  // Erasing consumes the step, so it fails only once.
  return gFailingSteps.erase(step) > 0;
}
void beforeReplace(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> guard(gHookMutex);
  gBeforeReplace = std::move(hook);
}
void runBeforeReplace(const std::string& buildFile) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> guard(gHookMutex);
    // The hook is copied under the lock and called outside it, so it may itself call beforeReplace
    // or failStep without deadlocking on the mutex.
    hook = gBeforeReplace;
  }
  if (hook) hook(buildFile);
}
}  // namespace testing

}  // namespace platform::files
