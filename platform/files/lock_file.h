// The lock file beside a data file ("FX01.DAT.lck"): file and record locks between processes and
// between two open files of one process, and a change mark that tells readers someone wrote.
//
// Locks are Linux open-file-description locks (F_OFD_SETLK): each LockFile opens its own
// description, so two control blocks of one process exclude each other like two processes, and
// closing some other descriptor of the file drops nothing. Byte 0 is the file lock (read lock =
// shared use, write lock = exclusive use); a record lock is a write lock on one byte at an offset
// hashed from the record's prime key. Locks never wait, and die with their holder.
//
// Bytes 0-7 of the file's content are the change mark: every committed change to the data file
// stores a fresh value there, so a reader holding records read ahead knows when to read again.
// Readers map those bytes; the handler never shortens or removes a lock file.
//
// Sharing between users: a lock file is made with its data file's permission bits (never more
// than rw) and group, and with its owner when the process may set it (root), whatever the umask;
// with no data file yet, with 0666 less the umask. A lock file whose owner (or root) opens it and
// finds bits or group differing from the data file's is set right then. So whoever may write a
// data file may write its lock file, and nothing depends on who opened a file first. A user who
// can only read the lock file takes shared locks (input); one who cannot create it (a folder or a
// file system he may not write) reads without a file lock, and so keeps nobody out.
//
// The lock file is opened without following links and must be a regular file with one link.
//
// What the locks protect, and what not: every open locks the lock file and then checks that its
// name still names the file it locked, else it starts again; so a lock file removed or replaced
// while an open is under way can never let two openers both hold it exclusively. The file lock is
// also taken on the data file itself (one byte far beyond SQLite's lock bytes; a write lock where
// the user may write the data file, else a read lock): a holder whose lock file someone removed
// still keeps out an opener who makes a fresh one, as long as the data file is the same. Closing
// any descriptor of a file drops the classic POSIX locks that this process's SQLite connections
// hold on it, so a descriptor of a data file is closed only once no LockFile of this process uses
// that file any more; until then it stays open, unlocked. Record
// locks and the change mark live only in the lock file: after a removal, two updaters of one
// record no longer see each other's record locks, and readers ahead may miss a change. Nothing but
// a person removes lock files; do not remove them while the suite runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/files/extfh.h"

namespace platform::files {

class LockFile {
 public:
  LockFile() = default;
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  static std::string pathFor(const std::string& dataPath) { return dataPath + ".lck"; }

  // Opens (creating it when missing) the lock file of `dataPath`; `needWrite`: only with write
  // access (locks of I-O, exclusive use and output). Returns a status ("00" on success).
  FileStatus open(const std::string& dataPath, bool needWrite);
  bool isOpen() const { return fd_ >= 0; }
  bool writable() const { return writable_; }

  // The file lock: "00", 9/065 when another holder's lock conflicts, or the status of opening the
  // lock file again when its name came to name another file. Always granted while this process
  // holds the file (holdFile in extfh.h): the hold stands for it.
  FileStatus lockFile(bool exclusive);
  // Whether the file lock granted excludes every other process: exclusive, or the file held here.
  bool soleUse() const { return sole_; }

  // Record locks by prime key. `tryLockRecord` succeeds also when this LockFile already holds it.
  static std::uint64_t recordOffset(std::span<const std::uint8_t> primeKey);
  bool tryLockRecord(std::uint64_t offset);
  void unlockRecord(std::uint64_t offset);

  // The change mark: read it, or store a fresh value after a committed change.
  std::uint64_t changeMark() const;
  void markChanged();

 private:
  bool setLock(short type, std::uint64_t offset, std::uint64_t length);
  int openOnce(bool needWrite);
  void close();
  void useDataFile();

  int fd_ = -1;
  int dataFd_ = -1;  // holds the file lock's twin on the data file
  bool usesData_ = false;  // counted among the users of the data file (dataId_) in this process
  dev_t dataDev_ = 0;
  ino_t dataIno_ = 0;
  static constexpr off_t kDataLockOffset = off_t{1} << 62;
  bool writable_ = false;
  bool sole_ = false;
  bool needWrite_ = false;
  std::string dataPath_;
  const volatile std::uint64_t* mark_ = nullptr;  // the change mark, mapped: no system call to read it
};

}  // namespace platform::files
