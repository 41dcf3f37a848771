// Locks on byte ranges of a file the door opened: Linux open-file-description locks, which belong
// to the descriptor's open, die with their holder, and are not dropped when some other descriptor
// of the file closes (as classic POSIX locks are). A shared lock needs the file open for reading,
// an exclusive one open for writing, so a user who may only read a file can take shared locks only.
// Locks never wait in the kernel; a caller that must wait does so within a bound (lockWithin).
//
//   if (!door::tryLock(fd, door::LockKind::Exclusive, offset, 1)) return kStatusRecordLocked;
//   ...
//   door::unlock(fd, offset, 1);
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace platform::door {

enum class LockKind { Shared, Exclusive };

// Takes the lock at once or answers false (errno EAGAIN when another holder's lock conflicts).
bool tryLock(int fd, LockKind kind, off_t offset, off_t length);
void unlock(int fd, off_t offset, off_t length);
// Whether another open of the file holds a lock that conflicts with `kind` on the range.
bool lockedByOther(int fd, LockKind kind, off_t offset, off_t length);

// Tries the lock again and again for up to `patience`; false when it is still held by another then.
// `keepWaiting`, when given, is asked between tries and ends the wait early when it answers false
// (a signal that ends the program, say); so does endWaits.
bool lockWithin(int fd, LockKind kind, off_t offset, off_t length, std::chrono::milliseconds patience,
                const std::function<bool()>& keepWaiting = {});

// For a program that catches SIGINT or SIGTERM and ends its run after it: called from its signal
// handler (it only sets a flag), it ends every wait of this process at its next try, and keeps
// later waits from waiting at all. waitsEnded tells a wait of its own (a busy handler) the same.
void endWaits();
bool waitsEnded();

// The whole-file lock of a folder the door made (flock on its descriptor): a build folder is live
// while its maker holds it.
bool tryLockFolder(int dirFd);

}  // namespace platform::door
