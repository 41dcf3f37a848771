// The handler's own descriptor of a data file, opened without following a link, and the locks on
// it between processes and between two open files of one process.
//
// Locks are Linux open-file-description locks (F_OFD_SETLK) on the data file itself, in bytes far
// beyond the ones SQLite locks (those lie at 1 GiB): each LockFile opens its own description, so two
// control blocks of one process exclude each other like two processes, and closing some other
// descriptor of the file drops nothing. No file beside the data file is needed for them, so nothing
// there depends on who opened the file first. The bytes:
//   kFileLockByte     the file lock: a read lock for shared use, a write lock for exclusive use
//   kGuardByte        a reader that reads the data file without SQLite's log holds a read lock on
//                     it; a checkpoint (the only writing of the data file besides an output build)
//                     needs a write lock, so it waits until no such reader is left
//   kRecordBytes + h  a record lock: a write lock on one byte hashed from the record's prime key
// Locks never wait and die with their holder. A write lock needs the file opened for writing, so a
// user who may only read the data file takes shared locks only.
//
// Closing any descriptor of a file drops the classic POSIX locks that this process's SQLite
// connections hold on it (SQLite keeps a shared lock on a file in WAL mode while a connection is
// open; without it another process may take the log away). So a descriptor that is done with is
// unlocked and kept until no LockFile of this process uses the file any more; every connection to
// a data file belongs to an open that holds a LockFile of it, and closes before it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/files/extfh.h"
#include "platform/files/keydef.h"

namespace platform::files {

struct DataFileUse;

class LockFile {
 public:
  LockFile() = default;
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  static constexpr off_t kFileLockByte = off_t{1} << 62;
  static constexpr off_t kGuardByte = kFileLockByte + 1;
  static constexpr off_t kRecordBytes = kFileLockByte + (off_t{1} << 20);

  // Opens the data file `path` through the door (never through a link, never waiting, a regular
  // file of one name): for reading and writing where the user may write it, else (unless
  // `needWrite`) for reading. "35" when nothing has the name; "37" for a link, a FIFO, socket,
  // device or folder, a file of several names, or a file the user may not open so.
  FileStatus open(const std::string& path, bool needWrite);
  bool isOpen() const { return fd_ >= 0; }
  bool regular() const { return fd_ >= 0; }  // what is open is always a regular file
  bool writable() const { return writable_; }
  int fd() const { return fd_; }
  // The file as the descriptor found it at the open: device, inode, owner, group, mode, size.
  const struct stat& identity() const { return st_; }
  // Whether `path` names the file of the descriptor right now.
  bool stillNamed() const;

  // The file lock: "00"; 9/065 when another holder's lock conflicts or the name came to name
  // another file meanwhile; "37" for exclusive use of a file opened only for reading. Always
  // granted while this process holds the file (holdFile in extfh.h): the hold stands for it.
  // Without a descriptor (output of a file that does not exist yet) there is nothing to lock.
  FileStatus lockFile(bool exclusive);
  // Whether the file lock granted excludes every other process: exclusive, or the file held here.
  bool soleUse() const { return sole_; }
  // The same, now: a hold that stood for the file lock may have ended since.
  bool stillSole() const;
  // Exclusive use for a moment, for a shared user that must change what lies beside the file
  // while nobody else has it open; endSoleMoment goes back to shared use.
  bool trySoleMoment();
  void endSoleMoment();
  // Whether no other LockFile of this process but holds uses the file (others could have
  // connections that use what lies beside it).
  bool onlyUseHere() const;
  bool isHold_ = false;  // set by holdFile before the open

  // The guard (see above): a reader without the log holds it shared for as long as it reads so;
  // a checkpoint takes it exclusively, without waiting, and gives it back.
  bool holdGuard();
  bool tryGuardForCheckpoint();
  void releaseGuard();

  // Record locks by prime key. `tryLockRecord` succeeds also when this LockFile already holds it.
  // While no other process can open the file (soleUse) and no other LockFile of this process but
  // holds uses it, a record lock is only noted here, without a system call: nobody could ask for
  // it. A LockFile of the file that opens in this process meanwhile first takes every lock so
  // noted on the file, as if it had been taken at once.
  static std::uint64_t recordOffset(std::span<const std::uint8_t> primeKey);
  // The same for the prime key `key` of `record`, without copying it out.
  static std::uint64_t recordOffset(std::span<const std::uint8_t> record, const KeyDef& key);
  bool tryLockRecord(std::uint64_t offset);
  void unlockRecord(std::uint64_t offset);

  // Takes over `fd`, a descriptor of the file that now has this LockFile's name and on which the
  // exclusive file lock is already held (a hold that moves with the file its process built).
  void adopt(int fd);

 private:
  void close();
  bool setLock(short type, off_t offset, off_t length);
  void use();
  void done();
  void takeNoted();

  int fd_ = -1;
  struct stat st_ {};
  bool writable_ = false;
  bool sole_ = false;
  bool exclusive_ = false;
  bool needWrite_ = false;
  std::string path_;
  DataFileUse* use_ = nullptr;  // this process's use of the file (lock_file.cc)
  pid_t user_ = 0;              // the process that uses it so
  bool noted_ = false;          // a record lock noted only (see tryLockRecord), at notedOffset_
  std::uint64_t notedOffset_ = 0;
};

// Whether this process holds the name `name` (as resolved) while it names a file other than `st`:
// someone put another file there since the hold was taken, and an open of it would work on a file
// that the program did not read (a rebuild would give it the records it read from the held file).
bool heldAsAnotherFile(const std::string& name, const struct stat& st);

// A hold of this process on the file `old` moves with the file that its output build puts in the
// old one's place: before the rename, the hold's lock is taken on the new file through `fd` (opened
// for writing); after it, finishHoldMove hands that descriptor to the hold, or closes it when the
// rename failed. prepareHoldMove returns false (and leaves `fd` alone) when no hold needs it.
bool prepareHoldMove(const struct stat& old, int fd);
void finishHoldMove(const struct stat& old, int fd, bool moved);

}  // namespace platform::files
