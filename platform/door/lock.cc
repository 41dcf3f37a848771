#include "platform/door/lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace platform::door {

namespace {

bool setLock(int fd, short type, off_t offset, off_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  fl.l_pid = 0;  // required for OFD locks
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0)
    if (errno != EINTR) return false;
  return true;
}

volatile std::sig_atomic_t gWaitsEnded = 0;

}  // namespace

void endWaits() { gWaitsEnded = 1; }
bool waitsEnded() { return gWaitsEnded != 0; }

bool tryLock(int fd, LockKind kind, off_t offset, off_t length) {
  return fd >= 0 && setLock(fd, kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK, offset, length);
}

void unlock(int fd, off_t offset, off_t length) {
  if (fd >= 0) setLock(fd, F_UNLCK, offset, length);
}

bool lockedByOther(int fd, LockKind kind, off_t offset, off_t length) {
  struct flock fl {};
  fl.l_type = kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  fl.l_pid = 0;
  return fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool lockWithin(int fd, LockKind kind, off_t offset, off_t length, std::chrono::milliseconds patience,
                const std::function<bool()>& keepWaiting) {
  auto until = std::chrono::steady_clock::now() + patience;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (tryLock(fd, kind, offset, length)) return true;
    if (errno != EAGAIN && errno != EACCES) return false;
    if (std::chrono::steady_clock::now() >= until || waitsEnded() || (keepWaiting && !keepWaiting())) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

bool tryLockFolder(int dirFd) {
  while (::flock(dirFd, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace platform::door
