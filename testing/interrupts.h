// Interrupts for the tests of tools that give up their work on one: an interrupt asked for at the
// nth look of a run in the process, and Ctrl-C sent to a child process once it is at work.
//
//   int asked = 0;
//   run(..., test_support::InterruptAt{3, &asked});   // SIGINT at the third look, 0 before
//   bool building = test_support::interruptOnceThere(pid, dir + "/F.DAT.new");
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

namespace test_support {

// An interrupt that comes at the `nth` look (counted in `asked`); with 0 it never comes, and
// `asked` counts how many looks there are.
struct InterruptAt {
  int nth;
  int* asked;
  int operator()() const { return ++*asked == nth ? SIGINT : 0; }
};

// Waits until `path` is there while the child `pid` runs (leaving it to be waited for), then
// sends it `signal`. False, and nothing sent, when the child ended before the path came.
inline bool interruptOnceThere(pid_t pid, const std::string& path, int signal = SIGINT) {
  auto running = [pid] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  };
  bool there = false;
  while (!there && running()) {
    there = std::filesystem::exists(path);
    if (!there) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (there) ::kill(pid, signal);
  return there;
}

}  // namespace test_support
