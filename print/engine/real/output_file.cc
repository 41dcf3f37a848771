#include "print/engine/real/output_file.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/door/build_folder.h"
#include "platform/door/io.h"
#include "platform/door/open.h"
#include "platform/door/system_error.h"
#include "print/jobfile/kzf.h"

namespace print::engine {

namespace door = platform::door;

namespace {

// While an output file is written, SIGINT, SIGTERM and SIGHUP remove the builds of the process
// (door::discardLiveBuilds) and then end the program as the signal would have, or run the handler
// that was there before. The handler is installed by the first output file that begins and taken
// away by the last that ends, with those signals blocked meanwhile.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_before[std::size(kEndSignals)];
bool g_handling[std::size(kEndSignals)];
int g_live = 0;

void restoreSignals() {
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
    if (g_handling[i]) {
      ::sigaction(kEndSignals[i], &g_before[i], nullptr);
      g_handling[i] = false;
    }
}

void discardBuildsOnSignal(int sig) {
  const int saved = errno;
  door::discardLiveBuilds();
  restoreSignals();
  ::raise(sig);  // blocked until this handler returns, then it acts as it was set before
  errno = saved;
}

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndSignals) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &before_);
  }
  ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

void enterLive() {
  SignalsBlocked blocked;
  if (g_live++ > 0) return;
  struct sigaction act {};
  act.sa_handler = discardBuildsOnSignal;
  sigemptyset(&act.sa_mask);
  for (std::size_t k = 0; k < std::size(kEndSignals); ++k) {
    // A signal that the program ignores (nohup) stays ignored.
    if (::sigaction(kEndSignals[k], nullptr, &g_before[k]) != 0 || g_before[k].sa_handler == SIG_IGN) continue;
    g_handling[k] = ::sigaction(kEndSignals[k], &act, nullptr) == 0;
  }
}

void leaveLive() {
  SignalsBlocked blocked;
  if (--g_live == 0) restoreSignals();
}

// The reason in the brackets of a message: the system's words where there are some.
std::string reasonOf(door::Why why, int err) {
  if (err != 0) return door::systemErrorText(err);
  switch (why) {
    case door::Why::Missing: return door::systemErrorText(ENOENT);
    case door::Why::NoPermission: return door::systemErrorText(EACCES);
    case door::Why::ReadOnly: return door::systemErrorText(EROFS);
    case door::Why::NoSpace: return door::systemErrorText(ENOSPC);
    case door::Why::Taken: return door::systemErrorText(EEXIST);
    case door::Why::Link: return "ein Verweis";
    case door::Why::NotAFile: return "keine gewöhnliche Datei";
    case door::Why::Changed: return "inzwischen von anderer Seite geändert";
    default: return door::systemErrorText(EIO);
  }
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  replacement_.abandon();  // the handler stays until the build is gone
  if (live_) leaveLive();
  live_ = false;
}

std::string OutputFile::failure(door::Why why, int err) const {
  if (err == 0 && door::lastWhy() == why) err = door::lastErrno();
  return message_ + ": " + job::readableName(target_) + " (" + reasonOf(why, err) + ")";
}

bool OutputFile::fail(door::Why why, int err, std::string* error) {
  if (error) *error = failure(why, err);
  discard();
  return false;
}

bool OutputFile::create(const std::string& target, mode_t mode, std::string* error) {
  discard();
  target_ = target;
  door::clearLastWhy();
  struct stat standing {};
  door::Why seen = door::lookAt(target, standing);
  if (seen != door::Why::None && seen != door::Why::Missing) return fail(seen, errno, error);
  enterLive();  // before the build is made: from now on a signal removes it
  live_ = true;
  door::Why w = replacement_.beginOwn(target, seen == door::Why::None ? &standing : nullptr, mode);
  return w == door::Why::None || fail(w, 0, error);
}

bool OutputFile::write(std::string_view data, std::string* error) {
  if (door::writeAll(fd(), data.data(), data.size())) return true;
  int err = errno;
  if (error) *error = failure(door::whyOfErrno(err), err);
  return false;  // the build goes with the destructor, or with a create or a commit
}

bool OutputFile::commit(std::string* error) {
  if (!live_) return fail(door::Why::Failed, EBADF, error);
  door::clearLastWhy();
  if (door::Why w = replacement_.commit(); w != door::Why::None) return fail(w, 0, error);
  discard();
  return true;
}

}  // namespace print::engine
