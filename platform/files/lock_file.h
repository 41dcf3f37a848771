// The handler's own descriptor of a data file, opened without following a link, and the locks on
// it between processes and between two open files of one process.
//
// Locks are Linux open-file-description locks (F_OFD_SETLK): each LockFile opens its own
// description, so two control blocks of one process exclude each other like two processes, and
// closing some other descriptor of the file drops nothing. They lie in two places:
// - On the data file itself, in bytes far beyond the ones SQLite locks (those lie at 1 GiB), the
//   locks that readers take too:
//     kFileLockByte   the file lock: a read lock for shared use, a write lock for exclusive use
//     kGuardByte      a reader that reads the data file without SQLite's log holds a read lock on
//                     it while an operation of his reads; a checkpoint (the only writing of the
//                     data file besides an output build) needs a write lock, so it waits for that
//   A user who may only read the file can take read locks there (any byte): he can keep exclusive
//   users out, as any reader does, and hold up checkpoints, but no change to a record.
// - In the writers' lock file beside the data file ("FX01.DAT-lock"), the locks that only writers
//   take: the record locks (a write lock on one byte hashed from the record's prime key, from
//   kRecordBytes on) and SQLite's own locks of writing, checkpointing and recovering the log
//   (writers_vfs.h). Its mode follows the data file's write bits: rw for each class that may write
//   the data file, nothing for anyone else, its group the data file's; so a user who may only read
//   the data file cannot even open it. It holds a mark (a short fixed text) and nothing else, is
//   made by the first I-O open through the door, used only where its owner could write the data
//   file, set right by its owner when the data file's mode changed, or replaced by a writer while
//   no other process has the data file open; readers never open or make it.
// Locks never wait and die with their holder.
//
// Closing any descriptor of a file drops the classic POSIX locks that this process's SQLite
// connections hold on it (SQLite keeps a shared lock on a file in WAL mode while a connection is
// open; without it another process may take the log away). So a descriptor that is done with is
// unlocked and kept until no LockFile of this process uses the file any more; every connection to
// a data file belongs to an open that holds a LockFile of it, and closes before it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/door/why.h"
#include "platform/files/extfh.h"
#include "platform/files/keydef.h"

namespace platform::door {
struct Opened;
}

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
  // In the writers' lock file: SQLite's locks of the log (writers_vfs.h), and the record locks.
  static constexpr off_t kLogLockBytes = kFileLockByte + 16;
  static constexpr off_t kRecordBytes = kFileLockByte + (off_t{1} << 20);
  static constexpr const char* kWritersLockSuffix = "-lock";

  // Opens the data file `path` through the door (never through a link, never waiting, a regular
  // file of one name): for reading and writing where the user may write it, else (unless
  // `needWrite`) for reading. "35" when nothing has the name; "37" for a link, a FIFO, socket,
  // device or folder, a file of several names, or a file the user may not open so.
  FileStatus open(const std::string& path, bool needWrite);
  bool isOpen() const { return fd_ >= 0; }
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

  // The guard (see above): a reader without the log holds it shared while an operation reads
  // (waiting up to `patience` for a checkpoint that holds it); a checkpoint takes it exclusively,
  // without waiting or within `patience`, and gives it back.
  bool holdGuard(std::chrono::milliseconds patience = {});
  bool tryGuardForCheckpoint(std::chrono::milliseconds patience = {});
  void releaseGuard();
  // SQLite's shared lock on the data file, taken for a reader that reads it without SQLite (whose
  // connection takes no lock): while it is held no writer's last close removes the log, so a log
  // that came since the reader's connect is still there at his next operation.
  bool holdSharedAsSQLite();
  void releaseSharedAsSQLite();

  // The writers' lock file (see above), for a user who may write the data file. openWritersLock
  // opens it at the end of an I-O open, making it where none stands, setting its mode right where
  // this user owns it, and replacing one he may not use while no other process has the file open:
  // "00"; 9/065 (with a reason, lockReason) while one stands that he may not use; "37" where it
  // cannot be made (the folder) or something else has its name. writersLock is for SQLite's locks
  // of the log (writers_vfs.h): the descriptor, opening a usable one that stands (never making
  // it); -1 where there is none.
  FileStatus openWritersLock();
  int writersLock();
  // Whether someone outside this system's writers (a program that opens the file with SQLite
  // alone, say) holds a write lock on byte `byte` of the log index `indexPath` (SQLite's own lock
  // bytes there); a read lock there (a reader's) does not count.
  bool writerHoldsIndexByte(const std::string& indexPath, off_t byte);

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
  void use();
  void done();
  void takeNoted();
  // The writers' lock file found, used, made or replaced (lock_file.cc): what an attempt found at
  // its name that it may replace, and whether it has a moment of sole use for that already.
  struct FoundWritersLock {
    struct stat standing {};
    bool replaces = false;
    bool sole = false;
  };
  FileStatus findWritersLock(bool make);
  std::optional<FileStatus> lookAtWritersLock(const std::string& path, bool make, door::Opened& f,
                                              FoundWritersLock& found);
  std::optional<FileStatus> useStandingWritersLock(const std::string& name, bool make, door::Opened& f,
                                                   FoundWritersLock& found);
  std::optional<FileStatus> makeWritersLock(const std::string& path, const FoundWritersLock& found);
  door::Why replaceWritersLock(const std::string& path, const struct stat* standing);

  int fd_ = -1;
  int writersFd_ = -1;  // the writers' lock file, once opened
  bool sharedAsSQLite_ = false;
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
