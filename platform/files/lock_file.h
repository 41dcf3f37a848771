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
// Readers map those bytes; the handler never shortens a lock file (removing one is harmless).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform::files {

class LockFile {
 public:
  LockFile() = default;
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  static std::string pathFor(const std::string& dataPath) { return dataPath + ".lck"; }

  // Opens (creating it when missing) the lock file of `dataPath`. Returns an errno value, 0 on success.
  int open(const std::string& dataPath, bool needWrite);
  bool isOpen() const { return fd_ >= 0; }
  bool writable() const { return writable_; }

  // The file lock; false when another holder's lock conflicts. Always granted while this process
  // holds the file (holdFile in extfh.h): the hold stands for it.
  bool lockFile(bool exclusive);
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

  int fd_ = -1;
  bool writable_ = false;
  bool sole_ = false;
  std::string dataPath_;
  const volatile std::uint64_t* mark_ = nullptr;  // the change mark, mapped: no system call to read it
};

}  // namespace platform::files
