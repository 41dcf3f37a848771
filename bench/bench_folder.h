// The folder a benchmark works in: a fresh one of its own (a door::OwnFolder, mode 0700), made
// under a folder that must exist, and removed with everything in it when the run ends, through the
// door: never through a link, never a look-alike at its name. Nothing outside it is touched, so a
// benchmark can be pointed at any folder without danger to the files there.
//
// The run itself happens in a child process; this process only waits for it. A stop by SIGINT,
// SIGTERM or SIGHUP is passed on to the run; when the run and every process it started have
// ended, the folder is removed and this process ends through the same signal. So a stopped run
// leaves nothing behind (a SIGKILL of this process excepted). Processes the run starts should
// ask for a signal when their parent dies (prctl PR_SET_PDEATHSIG), see diesWithParent().
//
//   int main() {
//     return bench::runInFreshFolder("bench_files", "/var/tmp", [](const std::string& folder) {
//       ... work in folder ...; return 0; });
//   }
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/door/own_folder.h"
#include "platform/door/system_error.h"

namespace bench {

// Asks for SIGTERM when the parent process ends; for the processes a run starts. Returns false
// when the parent has ended already.
inline bool diesWithParent(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  return ::getppid() == parent;
}

// The temporary folder: $TMPDIR, else /tmp.
inline std::string temporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// Runs `run` with a fresh folder "<parent>/<program>-XXXXXX" in a child process and removes the
// folder afterwards. Returns the run's exit code; 1 with a line on stderr when `parent` is not a
// folder or the new one cannot be made (nothing is run then).
inline int runInFreshFolder(const char* program, const std::string& parent,
                            const std::function<int(const std::string& folder)>& run) {
  struct stat st {};
  if (::stat(parent.c_str(), &st) != 0) {
    std::fprintf(stderr, "%s: Verzeichnis %s: %s\n", program, parent.c_str(),
                 platform::door::systemErrorText(errno).c_str());
    return 1;
  }
  if (!S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "%s: %s ist kein Verzeichnis\n", program, parent.c_str());
    return 1;
  }
  platform::door::OwnFolder own;
  platform::door::clearLastWhy();
  if (own.make(parent, program) != platform::door::Why::None) {
    std::fprintf(stderr, "%s: In %s kann kein Verzeichnis angelegt werden (%s)\n", program, parent.c_str(),
                 platform::door::systemErrorText(platform::door::lastErrno()).c_str());
    return 1;
  }
  const std::string folder = own.path();
  // Orphans of the run become this process's children, so that it can wait for them too.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&stops, s);
  ::sigprocmask(SIG_BLOCK, &stops, &previous);
  std::fflush(nullptr);
  const pid_t self = ::getpid();
  pid_t child = ::fork();
  if (child == 0) {
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (!diesWithParent(self)) _exit(1);
    int rc = run(folder);
    std::fflush(nullptr);
    _exit(rc);
  }
  int stoppedBy = 0, status = 0;
  if (child < 0) {
    std::fprintf(stderr, "%s: kein neuer Prozess (%s)\n", program, platform::door::systemErrorText(errno).c_str());
    status = 1 << 8;
  }
  while (child > 0) {
    siginfo_t info{};
    int sig = ::sigwaitinfo(&stops, &info);
    if (sig == SIGCHLD) {
      pid_t done;
      while ((done = ::waitpid(-1, &status, WNOHANG)) > 0 && done != child) {
      }
      if (done == child) break;
    } else if (sig > 0) {
      stoppedBy = sig;
      ::kill(child, sig);
    }
  }
  // The processes that the run started and that outlived it; each was asked to end with it.
  while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
  platform::door::clearLastWhy();
  if (own.remove() != platform::door::Why::None)
    std::fprintf(stderr, "%s: %s kann nicht entfernt werden (%s)\n", program, folder.c_str(),
                 platform::door::systemErrorText(platform::door::lastErrno()).c_str());
  if (stoppedBy) {
    ::signal(stoppedBy, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    ::raise(stoppedBy);
  }
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace bench
