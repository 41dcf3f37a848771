#include "print/engine/real/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "platform/door/system_error.h"
#include "print/jobfile/kzf.h"

namespace print::engine {

namespace {

constexpr int kMaxNameTries = 100;

std::string partName(const std::string& target, int n) {
  return target + ".part" + (n == 0 ? std::string() : std::to_string(n));
}

// Whether `fd` is the file that `name` names now (not a link, not a file put there since).
bool namesFile(const std::string& name, int fd) {
  struct stat byName, open;
  return ::lstat(name.c_str(), &byName) == 0 && ::fstat(fd, &open) == 0 && byName.st_dev == open.st_dev &&
         byName.st_ino == open.st_ino;
}

// The part files being written now, for the signal handler: SIGINT, SIGTERM or SIGHUP removes them
// and then ends the program as the signal would have (or runs the handler that was there before).
// The table is changed with those signals blocked, so the handler never sees half a name.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kPartSlots = 8;
constexpr std::size_t kPartNameMax = 4096;
char g_parts[kPartSlots][kPartNameMax];
volatile sig_atomic_t g_partUsed[kPartSlots];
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

void removePartsOnSignal(int sig) {
  int saved = errno;
  for (std::size_t i = 0; i < kPartSlots; ++i)
    if (g_partUsed[i]) {
      ::unlink(g_parts[i]);
      g_partUsed[i] = 0;
    }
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

int registerPart(const std::string& name) {
  if (name.size() >= kPartNameMax) return -1;
  SignalsBlocked blocked;
  for (std::size_t i = 0; i < kPartSlots; ++i) {
    if (g_partUsed[i]) continue;
    std::memcpy(g_parts[i], name.c_str(), name.size() + 1);
    g_partUsed[i] = 1;
    if (g_live++ == 0) {
      struct sigaction act {};
      act.sa_handler = removePartsOnSignal;
      sigemptyset(&act.sa_mask);
      for (std::size_t k = 0; k < std::size(kEndSignals); ++k) {
        // A signal that the program ignores (nohup) stays ignored.
        if (::sigaction(kEndSignals[k], nullptr, &g_before[k]) != 0 || g_before[k].sa_handler == SIG_IGN) continue;
        g_handling[k] = ::sigaction(kEndSignals[k], &act, nullptr) == 0;
      }
    }
    return static_cast<int>(i);
  }
  return -1;
}

void unregisterPart(int slot) {
  if (slot < 0) return;
  SignalsBlocked blocked;
  g_partUsed[slot] = 0;
  if (--g_live == 0) restoreSignals();
}

}  // namespace

std::size_t OutputFile::removeLeftovers(const std::string& target) {
  std::size_t removed = 0;
  for (int n = 0; n < kMaxNameTries; ++n) {
    std::string name = partName(target, n);
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A print that still writes the file holds its lock; one that ended without removing it does not.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && namesFile(name, fd) && ::unlink(name.c_str()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

std::string OutputFile::failure(int err) const {
  return message_ + ": " + job::readableName(target_) + " (" + platform::door::systemErrorText(err) + ")";
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  temp_.clear();
  unregisterPart(slot_);
  slot_ = -1;
}

bool OutputFile::create(const std::string& target, mode_t mode, std::string* error) {
  discard();
  target_ = target;
  removeLeftovers(target);
  for (int n = 0; n < kMaxNameTries; ++n) {
    std::string name = partName(target, n);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      // Locked for as long as it is written, so that no other print takes it for a leftover; one
      // that did so before the lock was taken removed it, and the next name is taken.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !namesFile(name, fd)) {
        ::close(fd);
        continue;
      }
      fd_ = fd;
      temp_ = name;
      slot_ = registerPart(name);
      return true;
    }
    if (errno != EEXIST) {
      if (error) *error = failure(errno);
      return false;
    }
  }
  if (error) *error = failure(EEXIST);
  return false;
}

bool OutputFile::write(std::string_view data, std::string* error) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error) *error = failure(n < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::commit(std::string* error) {
  if (fd_ < 0) {
    if (error) *error = failure(EBADF);
    return false;
  }
  int err = 0;
  if (::fsync(fd_) != 0) err = errno;
  // Renamed while still open and locked: until then no other print may take it for a leftover.
  if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    if (error) *error = failure(err == EEXIST || err == ENOTEMPTY ? EISDIR : err);
    discard();
    return false;
  }
  temp_.clear();
  unregisterPart(slot_);
  slot_ = -1;
  if (::close(fd_) != 0) err = errno;
  fd_ = -1;
  if (err != 0) {
    if (error) *error = failure(err);
    return false;
  }
  std::string folder = std::filesystem::path(target_).parent_path().string();
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace print::engine
