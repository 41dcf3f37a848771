// How an open reaches SQLite, so that nothing beside a data file depends on who opened it first.
//
// In WAL mode SQLite keeps a log ("-wal") and the log's index ("-shm") beside the file while it is
// open, and makes them when missing; they take the data file's mode (and, made by root, its owner).
// Made by a user who may only read the data file, they would lock out its owner. So:
// - A writer (the user may write the data file, and may make the log or write the one there) opens
//   the file as SQLite does; the handler then gives a log and index it made the data file's group
//   and mode (at most rw), so that every writer of the file can use them.
// - A reader never makes them (a VFS of its own opens the log without creating it, and the index
//   read-only): where they stand it reads through them; where there is no log, it reads the data
//   file alone, holding the guard while an operation reads, so that no checkpoint changes the file
//   under it, and SQLite's shared lock on the data file from its connect on, so that no writer's
//   last close removes a log that came meanwhile. Writers open, write and checkpoint as ever
//   between his operations, and he turns to the log at his next operation once there is one.
// - Writers' connections take SQLite's locks of writing, checkpointing and recovering the log in
//   the writers' lock file (writers_vfs.h), where a user who may only read the file cannot lock.
// - A log or index is used only when its owner could have written the data file (trustedBeside):
//   root, the data file's owner, this process's user where it may write the file, or a user whom the
//   file's mode lets write it (a member of its group where the group may write, anyone where others
//   may). Else a folder writer who may not write the data file could put a log of her own beside it
//   (or, in a folder without the sticky bit, in place of the one there), and SQLite would apply her
//   pages to the file. SQLite opens both by name, through the VFS's open, which checks each of them
//   (log_trust.h): never through a link, a regular file of one name, of such an owner; else the
//   open fails and nothing is read, changed or removed. Such a log that holds frames refuses every
//   open with "37" and stays as it is.
// - A writer who finds a log or index it may not write (made by root before the file's mode
//   changed, by a user of another group, or by a reader of an older version), or one of an owner
//   not trusted so, replaces them while nobody else has the file open: the index is removed (it
//   holds nothing that SQLite does not make anew from the log), and the log is removed where it
//   holds no frames, else copied into a file of this user (only a log of a trusted owner). While
//   others have the file open an I-O open answers 9/065 and an input open reads through them
//   where they are trusted, else reads the data file alone.
// - A writer's log must be the log that the shared index describes (the index records the salts of
//   the log's header): a log put in place of the one that other connections use is refused ("37")
//   before this connection writes or checkpoints anything.
// - SQLite's automatic checkpoint (and the one at the last close) is the handler's: taken only with
//   the guard, that is while no reader's operation reads the file without the log. The log has a
//   bound (logLimit()): past half of it every commit folds what the readers let it, and at three
//   quarters a change waits for the fold, so the log stays under the bound; a reader who holds up
//   the fold for longer (the guard, or SQLite's readers' locks in the index) gets the change 9/065.
//   Once folded, the log shrinks to a quarter of the bound (at most 4 MiB) at its next reuse.
//
// The change mark that tells a reader with records read ahead of a commit is the header of the log
// index (its change counter and checksum, which every commit rewrites), read where SQLite maps it:
// no system call per read.
//
// A reader on the log (its index open read-only) gets passing answers from SQLite while a writer
// rewrites, recovers or restarts the log index (Retry): its reads try again for a while, and only
// while another process has the file open; what still passes then is the lock status. With nobody
// else there, nothing will change: a log or index that SQLite cannot read through is damaged (9/041).
// SQLite's own tries with such a log take some 10 s per read, so its sleeps are kept short for
// readers (readerSleep). A connect that fails leaves nothing open: no connection, no mapping of the
// index, no guard, and nothing new beside the file.
#include "platform/files/store_connection.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/door/io.h"
#include "platform/door/lock.h"
#include "platform/door/open.h"
#include "platform/door/replace.h"
#include "platform/door/why.h"
#include "platform/files/errno_status.h"
#include "platform/files/fault_hooks.h"
#include "platform/files/file_names.h"
#include "platform/files/log_trust.h"
#include "platform/files/memory_settings.h"
#include "platform/files/store_sqlite.h"
#include "platform/files/writers_vfs.h"
#include "records/text.h"

namespace platform::files::indexed {

// A log or index as it stands beside the data file `data` (at `dataPath`); look() finds it.
struct Beside {
  bool exists = false, regular = false, readable = false, writable = false, trusted = false;
  door::Why kind = door::Why::None;  // a link, not a regular file, or a file of several names
  off_t size = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  struct stat st {};
  // Whether this user may use it: he may write it, and its owner could write the data file.
  bool usable() const { return writable && trusted; }
};

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kCheckpointFrames = 1000;  // SQLite's own default for its automatic checkpoint
constexpr int kReaderSleepMicros = 250;  // the longest sleep of SQLite's own tries for a reader
// How long a reader's operation waits for a checkpoint that holds the guard, and a change for the
// fold of a log at its bound.
constexpr std::chrono::milliseconds kGuardPatience{2000};
constexpr std::chrono::milliseconds kFoldPatience{2000};
constexpr std::uint64_t kLogReuseSize = std::uint64_t{4} << 20;  // the largest size a folded log keeps

// A path as the file part of an SQLite URI.
std::string uriPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      const auto b = static_cast<std::uint8_t>(c);
      out += "%" + records::hexText({&b, 1});
    } else {
      out += c;
    }
  }
  return out;
}

// The VFS of readers: SQLite's own, but the log is never created (its index is opened read-only
// through the URI parameter readonly_shm).
sqlite3_vfs* gBaseVfs = nullptr;
sqlite3_vfs gReaderVfs;

int readerOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  if (flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) flags &= ~SQLITE_OPEN_CREATE;
  return gBaseVfs->xOpen(gBaseVfs, name, file, flags, outFlags);
}

// SQLite tries to begin a read on the log up to some 100 times, sleeping longer each time; a log
// that its index does not describe keeps it there for some 10 s. Its tries stay, their sleeps are
// short: Retry does the waiting, within the handler's bound.
int readerSleep(sqlite3_vfs*, int micros) {
  return gBaseVfs->xSleep(gBaseVfs, std::min(micros, kReaderSleepMicros));
}

const char* readerVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    gBaseVfs = sqlite3_vfs_find(nullptr);
    gReaderVfs = *gBaseVfs;
    gReaderVfs.zName = "tarmik-reader";
    gReaderVfs.pNext = nullptr;
    gReaderVfs.xOpen = readerOpen;
    gReaderVfs.xSleep = readerSleep;
    sqlite3_vfs_register(&gReaderVfs, 0);
  });
  return gReaderVfs.zName;
}

constexpr off_t kWalHeader = 32;  // a log no longer than its header holds no frame

Beside look(const std::string& path, const struct stat& data, const std::string& dataPath) {
  Beside b;
  struct stat& st = b.st;
  if (door::lookAt(path, st) != door::Why::None) return b;
  b.exists = true;
  b.size = st.st_size;
  b.dev = st.st_dev;
  b.ino = st.st_ino;
  b.kind = door::refusalOf(st);
  b.regular = b.kind == door::Why::None;
  b.readable = b.regular && ::euidaccess(path.c_str(), R_OK) == 0;
  b.writable = b.regular && ::euidaccess(path.c_str(), W_OK) == 0;
  b.trusted = trustedBeside(st, data, dataPath);
  return b;
}

// Whether a reader takes the log, and the index, found as `b` for one that is there: a trusted one
// that he may read (a log also where it holds frames that he cannot read).
bool logThere(const Beside& b) { return b.exists && b.trusted && (b.readable || b.size > kWalHeader); }
bool indexThere(const Beside& b) { return b.exists && b.trusted && b.readable; }

// "37" (and which) where `name`, the file beside the data file that `about` names, is a link,
// anything but a regular file, or a file of several names; "00" where nothing stands there.
FileStatus usableBeside(const std::string& name, Subject about) {
  struct stat st {};
  if (door::lookAt(name, st) != door::Why::None) return kStatusOk;
  return refuse(door::refusalOf(st), about, name);
}

// besideUsable(path) for the log and index of the data file `path` already found as `log` and `index`.
FileStatus besideUsable(const std::string& path, const Beside& log, const Beside& index) {
  if (log.kind != door::Why::None) return refuse(log.kind, Subject::Log, path + "-wal");
  if (index.kind != door::Why::None) return refuse(index.kind, Subject::LogIndex, path + "-shm");
  return usableBeside(path + "-journal", Subject::Journal);
}

bool isWalFile(int fd) {
  std::uint8_t version[2] = {};
  return ::pread(fd, version, 2, 18) == 2 && version[0] == 2 && version[1] == 2;
}

// Copies the log `wal` (read through `fd`, found as `log`) into a new file of this user with the
// data file's group and mode, and puts that in its place (door::Replacement: the copy takes the
// place of the log it was made from only while the name still names that log).
FileStatus copyLog(const std::string& wal, int fd, const struct stat& log, const struct stat& data) {
  door::Replacement copy;
  door::Why w = copy.begin(wal, &log, &data, door::Replacement::Group::KeepWherePossible);
  std::vector<char> buf(1 << 16);
  for (off_t at = 0; w == door::Why::None;) {
    ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) w = door::noteWhy(door::whyOfErrno(errno), errno);
    if (n <= 0) break;
    if (!door::writeAll(copy.fd(), buf.data(), static_cast<std::size_t>(n))) w = door::noteWhy(door::whyOfErrno(errno), errno);
    at += n;
  }
  if (w == door::Why::None) w = copy.commit();
  return refuse(w, Subject::Log, wal);
}

}  // namespace

FileStatus besideUsable(const std::string& path) {
  for (auto [suffix, about] : {std::pair{"-wal", Subject::Log}, std::pair{"-shm", Subject::LogIndex},
                               std::pair{"-journal", Subject::Journal}})
    if (FileStatus s = usableBeside(path + suffix, about); s != kStatusOk) return s;
  return kStatusOk;
}

FileStatus StoreConnection::connect(bool io) {
  for (int attempt = 0;; ++attempt) {
    bool again = false;
    FileStatus s = connectOnce(io, again);
    if (s == kStatusOk) return s;
    close();
    if (!again || attempt >= 50) return again ? kStatusFileLocked : s;
    ::usleep(static_cast<useconds_t>(200 * (attempt + 1)));
  }
}

bool StoreConnection::othersHaveItOpen() const {
  return door::lockedByOther(lock_.fd(), door::LockKind::Exclusive, LockFile::kFileLockByte, 1);
}

// The first passing answer always gets one try more: a writer that caused it may have closed the
// file just now. Further tries only while someone else has it open, who may change what the reader
// met.
bool StoreConnection::Retry::again(int rc) {
  if (conn_.access_ != Access::OnLog || !passingAnswer(rc)) return false;
  auto now = std::chrono::steady_clock::now();
  if (tries_++ == 0)
    until_ = now + kPassingBound;
  else if (now >= until_ || !conn_.othersHaveItOpen())
    return false;
  std::this_thread::sleep_for(pause_);
  pause_ = std::min(pause_ * 2, std::chrono::microseconds(20000));
  return true;
}

FileStatus StoreConnection::readFailed(int rc) const {
  if (access_ == Access::OnLog && passingAnswer(rc) && !othersHaveItOpen()) return kStatusCorrupt;
  return fromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
}

// One try; `again` when the log came or went meanwhile, or a checkpoint holds the guard.
FileStatus StoreConnection::connectOnce(bool io, bool& again) {
  const std::string wal = path_ + "-wal", shm = path_ + "-shm";
  const struct stat& data = lock_.identity();
  struct statvfs fs {};
  bool readOnlyFs = ::fstatvfs(lock_.fd(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
  bool mayWrite = lock_.writable() && !readOnlyFs;
  if (io && !mayWrite) return refuse(readOnlyFs ? door::Why::ReadOnly : door::Why::NoPermission);
  if (!isWalFile(lock_.fd())) return openDb(Access::Plain, mayWrite);

  bool folderWritable = !readOnlyFs && ::euidaccess(folderOf(path_).c_str(), W_OK | X_OK) == 0;
  Beside log = look(wal, data, path_), index = look(shm, data, path_);
  // A link, anything but a file, or a file of several names where SQLite keeps them is never
  // opened, nor removed ("37", as at the data name); nor is a log with frames whose owner could not
  // write the data file.
  if (FileStatus s = besideUsable(path_, log, index); s != kStatusOk) return s;
  if (log.exists && !log.trusted && log.size > kWalHeader)
    return refuse(Cause::ForeignLog, kStatusNoPermission, Subject::Log, wal);
  if (mayWrite) {
    if (std::optional<FileStatus> s = connectAsWriter(io, folderWritable, wal, shm, log, index)) return *s;
  }
  if (io) return refuse(door::Why::NoPermission, log.exists ? Subject::Log : Subject::Folder,
                        log.exists ? wal : folderOf(path_));  // neither the log can be made here nor the one there written
  return connectAsReader(wal, shm, log, index, again);
}

// A user who may write the data file connects as a writer where the log and index (found as `log`
// at `wal`, `index` at `shm`) are his to use, taking over those that are not while nobody else has
// the file open, and the log can be made or is there with its index. nullopt where he goes on as
// a reader; `log` and `index` are then what stands there now.
std::optional<FileStatus> StoreConnection::connectAsWriter(bool io, bool folderWritable, const std::string& wal,
                                                           const std::string& shm, Beside& log, Beside& index) {
  const struct stat& data = lock_.identity();
  bool foreign = (log.exists && !log.usable()) || (index.exists && !index.usable());
  if (foreign && folderWritable) {
    FileStatus s = takeOverLog();
    if (s == kStatusOk) {
      log = look(wal, data, path_);
      index = look(shm, data, path_);
      foreign = (log.exists && !log.usable()) || (index.exists && !index.usable());  // came meanwhile
    } else if (io) {
      bool unreadable = log.exists && !log.readable && log.size > kWalHeader;
      return s == kStatusNoPermission && unreadable ? refuse(Cause::OthersLog, s, Subject::Log, wal) : s;
    }
  }
  if (!foreign && (folderWritable || (log.exists && index.exists))) return openDb(Access::Writer, true);
  return std::nullopt;
}

// A reader takes an untrusted log (without frames, see connectOnce) or index for none: no writer
// can use them either; nor need he read a log without frames, or an index, that he may not read
// (one that root's run left beside a file put in place of the one it read, say).
FileStatus StoreConnection::connectAsReader(const std::string& wal, const std::string& shm, const Beside& log,
                                            const Beside& index, bool& again) {
  if (logThere(log) && !log.readable)  // records he cannot read
    return refuse(Cause::OthersLog, kStatusFileLocked, Subject::Log, wal);
  if (logThere(log) && indexThere(index)) return openDb(Access::OnLog, false, &again);
  if (logThere(log) && log.size > kWalHeader) return kStatusFileLocked;  // records in a log without index: a writer must open it first
  return connectWithoutLog(wal, shm, again);
}

// A reader of the data file alone takes the guard and looks again: a writer may have come
// meanwhile. What stands beside the file then is passed over until something else does.
FileStatus StoreConnection::connectWithoutLog(const std::string& wal, const std::string& shm, bool& again) {
  const struct stat& data = lock_.identity();
  if (!guardHeld_) {
    if (!lock_.holdGuard()) {  // a checkpoint is running
      again = true;
      return kStatusFileLocked;
    }
    guardHeld_ = true;
  }
  Beside log = look(wal, data, path_), index = look(shm, data, path_);
  if (log.exists && !log.trusted && log.size > kWalHeader)
    return refuse(Cause::ForeignLog, kStatusNoPermission, Subject::Log, wal);
  if (logThere(log) && (indexThere(index) || log.size > kWalHeader)) {  // a writer came meanwhile
    lock_.releaseGuard();
    guardHeld_ = false;
    again = true;
    return kStatusFileLocked;
  }
  // followLog passes over what stands there now until something else does.
  ignoredLog_ = {log.exists ? log.dev : 0, log.exists ? log.ino : 0};
  ignoredIndex_ = {index.exists ? index.dev : 0, index.exists ? index.ino : 0};
  return openDb(Access::WithoutLog, false);
}

FileStatus StoreConnection::openDb(Access access, bool canWrite, bool* again) {
  std::string uri = "file:" + uriPath(path_);
  const char* vfs = nullptr;
  if (access == Access::OnLog) {
    uri += "?mode=ro&readonly_shm=1";
    vfs = readerVfs();
  } else if (access == Access::WithoutLog) {
    uri += "?immutable=1";
  } else if (access == Access::Writer) {
    vfs = writersVfs();
  }
  int flags = (canWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE |
              SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW;
  access_ = access;
  off_t logSize = 0;
  bool logBefore = access != Access::Writer || fileSize(path_ + "-wal", logSize);
  if (!checkLogOpens()) return kStatusIoError;
  clearLogRefusal();
  WritersOpen opening(lock_);
  if (int rc = sqlite3_open_v2(uri.c_str(), &db_, flags, vfs); rc != SQLITE_OK) {
    if ((rc & 0xFF) != SQLITE_CANTOPEN) return fromSqlite(rc);
    return refusalNoted() ? kStatusNoPermission : refuse(door::Why::NoPermission);
  }
  // SQLite opened the file by name: it must be the file whose descriptor holds the locks.
  if (!lock_.stillNamed()) return refuse(door::Why::Changed);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_exec(db_, "PRAGMA synchronous=FULL; PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
  if (access == Access::Writer) {
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_wal_hook(db_, &StoreConnection::afterCommit, this);
    limitLog();
  }
  // The first read opens the log (and makes it, for a writer).
  int rc;
  for (Retry retry(*this);;) {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA schema_version", -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc == SQLITE_ROW || !retry.again(rc)) break;
  }
  if (rc != SQLITE_ROW) {
    if (logRefused()) return kStatusNoPermission;  // a log, index or journal of an untrusted owner
    if (access == Access::Writer) {  // a log that is not the index's may read as anything
      mapWalIndex();
      FileStatus checked = checkLogIndexed();
      if (checked == kStatusNoPermission) return kStatusNoPermission;
      // A log that this connection made before its first read failed goes with it, with its
      // index, as at the last close of any log: folding in nothing, it changes nothing else.
      if (checked == kStatusOk && walIndex_ && !logBefore) checkpoints_ = true;
    }
    if (again && (rc & 0xFF) == SQLITE_CANTOPEN) *again = true;  // the log went meanwhile
    return readFailed(rc);
  }
  if (access == Access::Writer) {
    mapWalIndex();
    if (FileStatus st = checkLogIndexed(); st != kStatusOk) return st;
    checkpoints_ = true;
  }
  return kStatusOk;
}

// The log must be the one that the shared index describes: while the index counts frames, the
// salts it keeps are those of the log's header. Read as index header, log header, index header
// again, so that a commit in between is told from a log put in place of the one that the other
// connections write (the index's two copies of its header agree when no commit is under way).
FileStatus StoreConnection::checkLogIndexed() {
  sqlite3_file* log = nullptr;
  if (!walIndex_ || sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log ||
      !log->pMethods)
    return kStatusOk;
  constexpr int kWords = kWalIndexHeaderWords;
  auto header = [this](std::uint32_t* out) {
    for (int i = 0; i < 2 * kWords; ++i) out[i] = __atomic_load_n(&walIndex_[i], __ATOMIC_ACQUIRE);
    return std::memcmp(out, out + kWords, kWords * 4) == 0;
  };
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::uint32_t before[2 * kWords], after[2 * kWords];
    std::uint8_t logHeader[24] = {};
    if (header(before)) {
      auto bytes = reinterpret_cast<const std::uint8_t*>(before);
      bool counting = bytes[kWalIndexInitByte] != 0 && before[kWalIndexFramesWord] != 0;
      if (!counting) return kStatusOk;
      int rc = log->pMethods->xRead(log, logHeader, sizeof logHeader, 0);
      if (header(after) && std::memcmp(before, after, sizeof before) == 0) {
        if (rc == SQLITE_OK && std::memcmp(logHeader + 16, bytes + kWalIndexSaltByte, 8) == 0) return kStatusOk;
        if (rc == SQLITE_OK || (rc & 0xFF) == SQLITE_IOERR) return kStatusNoPermission;
      }
    }
    ::usleep(100);
  }
  return kStatusFileLocked;
}

// Checkpoints are the handler's: only while no reader's operation reads the file without its log.
// Every thousand frames, and after every commit past half the bound, it folds what the readers let.
int StoreConnection::afterCommit(void* self, sqlite3* db, const char*, int frames) {
  auto* f = static_cast<StoreConnection*>(self);
  bool due = frames >= kCheckpointFrames || (f->logLimit_ && 2 * f->logBytes() >= f->logLimit_);
  if (due && f->lock_.tryGuardForCheckpoint()) {
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    f->lock_.releaseGuard();
  }
  return SQLITE_OK;
}

// A writer's bound of the log; once folded, the log keeps at most a quarter of it (4 MiB at most)
// when SQLite reuses it from its start.
void StoreConnection::limitLog() {
  logLimit_ = logLimit();
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    pageSize_ = static_cast<std::uint64_t>(std::max<sqlite3_int64>(512, sqlite3_column_int64(s, 0)));
  sqlite3_finalize(s);
  std::uint64_t keep = std::min(logLimit_ / 4, kLogReuseSize);
  sqlite3_exec(db_, ("PRAGMA journal_size_limit=" + std::to_string(keep)).c_str(), nullptr, nullptr, nullptr);
}

// The bytes of the log that hold frames, from the log index's header (its frame count).
std::uint64_t StoreConnection::logBytes() const {
  if (!walIndex_) return 0;
  std::uint64_t frames = __atomic_load_n(&walIndex_[kWalIndexFramesWord], __ATOMIC_ACQUIRE);
  return static_cast<std::uint64_t>(kWalHeader) + frames * (pageSize_ + 24);
}

FileStatus StoreConnection::roomInLog() {
  if (access_ != Access::Writer || logLimit_ == 0 || 4 * logBytes() < 3 * logLimit_) return kStatusOk;
  // Fold all of it and start the log anew, waiting a little for readers that still read in it.
  auto until = std::chrono::steady_clock::now() + kFoldPatience;
  if (lock_.tryGuardForCheckpoint(kFoldPatience)) {
    sqlite3_busy_handler(
        db_,
        [](void* arg, int) -> int {
          if (platform::door::waitsEnded() || std::chrono::steady_clock::now() >= *static_cast<decltype(until)*>(arg))
            return 0;
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          return 1;
        },
        &until);
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    lock_.releaseGuard();
  }
  if (4 * logBytes() < 3 * logLimit_) return kStatusOk;
  noteLockReason("kann zur Zeit nicht geändert werden: ihr Protokoll " + door::baseOf(path_) + "-wal hat seine Grenze von " +
                 std::to_string((logLimit_ + (1 << 19)) >> 20) +
                 " MB (TARMIK_LOG_LIMIT) erreicht, und ein Programm, das die Datei liest, hält das Einarbeiten auf");
  return kStatusFileLocked;
}

FileStatus StoreConnection::holdGuardToRead() {
  if (!lock_.holdGuard(kGuardPatience)) {
    noteLockReason("kann zur Zeit nicht gelesen werden: ein Programm, das sie schreibt, arbeitet ihr Protokoll ein");
    return kStatusFileLocked;
  }
  guardHeld_ = true;
  return kStatusOk;
}

void StoreConnection::releaseGuardAfterRead() {
  // The guard goes only once SQLite's shared lock keeps the log from going (else it stays held).
  if (!lock_.holdSharedAsSQLite()) return;
  lock_.releaseGuard();
  guardHeld_ = false;
}

// A log or index that this user may not use (see Beside::usable), replaced while nobody else has
// the file open: "00"; 9/065 while others have it open; "37" for a log with frames of an owner who
// could not write the data file, which stays as it is.
FileStatus StoreConnection::takeOverLog() {
  if (!lock_.onlyUseHere() || !lock_.trySoleMoment()) return refuse(door::Why::Locked);
  const std::string wal = path_ + "-wal", shm = path_ + "-shm";
  const struct stat& data = lock_.identity();
  FileStatus s = kStatusOk;
  if (Beside log = look(wal, data, path_); log.exists && !log.usable() && log.regular && log.size <= kWalHeader) {
    // No frames: nothing to keep, so it goes without being read (he may not even read root's).
    s = refuse(door::removeFile(wal, log.st), Subject::Log, wal);
  } else if (log.exists && !log.usable()) {
    door::Opened f;
    if (door::Why w = door::openFile(wal, door::Access::Read, f); w != door::Why::None) {
      s = refuse(w, Subject::Log, wal);
    } else if (f.st.st_size <= kWalHeader) {
      s = refuse(door::removeFile(wal, f.st), Subject::Log, wal);
    } else if (!trustedBeside(f.st, data, path_)) {
      s = refuse(Cause::ForeignLog, kStatusNoPermission, Subject::Log, wal);
    } else {
      s = copyLog(wal, f.fd.get(), f.st, data);
    }
  }
  if (Beside index = look(shm, data, path_); s == kStatusOk && index.exists && !index.usable()) {
    s = index.regular ? refuse(door::removeFile(shm, index.st), Subject::LogIndex, shm)
                      : refuse(index.kind, Subject::LogIndex, shm);
  }
  lock_.endSoleMoment();
  return s;
}

// The log index as SQLite itself maps it, for as long as the connection lives. Never through a
// descriptor of our own: closing it would drop the locks that SQLite's connections of this process
// hold on the index. Readers on the log go without (each read-next reads anew). Only while the
// connection has the log open: SQLite unmaps the index when it closes the log, and of a connection
// without one (its first read failed before the log was opened) it would neither unmap it nor
// close its descriptor, and the map would make the index beside the file.
void StoreConnection::mapWalIndex() {
  sqlite3_file* log = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log || !log->pMethods)
    return;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
      file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
    return;
  volatile void* p = nullptr;
  if (file->pMethods->xShmMap(file, 0, kWalIndexRegion, 0, &p) == SQLITE_OK && p)
    walIndex_ = static_cast<const volatile std::uint32_t*>(p);
}

// The log index's header: its change counter (word 2), the log's frame count and the header's
// checksum (words 4 to 11). A torn read only reads ahead again.
std::uint64_t StoreConnection::changeMark() const {
  if (!walIndex_) return 0;
  std::uint64_t h = 1469598103934665603ULL;
  for (int i = 2; i < kWalIndexHeaderWords; ++i) {
    if (i == 3) continue;
    h ^= __atomic_load_n(&walIndex_[i], __ATOMIC_ACQUIRE);
    h *= 1099511628211ULL;
  }
  return h;
}

// What stands beside the data file now is a log and index that a writer made, not what this reader
// passed over at its connect.
bool StoreConnection::newLogBeside() const {
  struct stat log {}, index {};
  if (door::lookAt(path_ + "-wal", log) != door::Why::None || door::lookAt(path_ + "-shm", index) != door::Why::None)
    return false;
  if (std::pair{log.st_dev, log.st_ino} == ignoredLog_ && std::pair{index.st_dev, index.st_ino} == ignoredIndex_)
    return false;
  return true;
}

void StoreConnection::close() {
  walIndex_ = nullptr;  // SQLite's mapping, gone with the connection
  if (db_) {
    // The checkpoint at the last close, which also removes the log, only with the guard, and only
    // by a connection whose open went through (its log checked).
    bool guarded = access_ == Access::Writer && checkpoints_ && lock_.tryGuardForCheckpoint();
    if (guarded) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    sqlite3_close_v2(db_);
    if (guarded) lock_.releaseGuard();
  }
  db_ = nullptr;
  if (guardHeld_) lock_.releaseGuard();
  if (access_ == Access::WithoutLog) lock_.releaseSharedAsSQLite();
  guardHeld_ = false;
  checkpoints_ = false;
  access_ = Access::None;
}

// The output build's file is private to this process until its close renames it: SQLite opens it
// as any file (access_ stays None, so nothing of the rules above applies).
FileStatus StoreConnection::openBuild(const std::string& file) {
  if (!checkLogOpens()) return kStatusIoError;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW;
  if (int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr); rc != SQLITE_OK) return fromSqlite(rc);
  return kStatusOk;
}

bool StoreConnection::closeBuild() {
  if (sqlite3_close(db_) != SQLITE_OK) return false;
  db_ = nullptr;
  return true;
}

// Before the new file takes the old one's name, a log that the old file left (a holder was
// killed) is folded into it, so that it can never be replayed onto the new file. The log is
// removed only once every frame of it is written back; else the close fails and leaves the old
// file and its log as they were, since the log may hold committed records. A link, something other
// than a regular file, or a file of several names where the log or its index would be stays as it
// is and keeps the old file ("37").
FileStatus StoreConnection::settleOldLog() {
  const std::string wal = path_ + "-wal", shm = path_ + "-shm";
  const struct stat& data = lock_.identity();
  Beside log = look(wal, data, path_), index = look(shm, data, path_);
  if (FileStatus s = besideUsable(path_, log, index); s != kStatusOk) return s;
  if (log.exists && log.size > 0) {
    if (testing::stepFails(testing::Step::FoldLog)) return kStatusIoError;
    // A log or index that this user may not use: taken over, or the close fails ("37" for a log
    // with frames of an owner who could not write the old file, which is left as it is).
    if (lock_.isOpen() && (!log.usable() || (index.exists && !index.usable()))) {
      if (FileStatus s = takeOverLog(); s != kStatusOk) return s;
    }
    if (!checkLogOpens()) return kStatusIoError;
    clearLogRefusal();
    sqlite3* old = nullptr;
    WritersOpen opening(lock_);
    int rc = sqlite3_open_v2(path_.c_str(), &old,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW,
                             writersVfs());
    int busy = -1, frames = -1, done = -2;
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(old, kBusyTimeoutMs);
      rc = sqlite3_wal_checkpoint_v2(old, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &frames, &done);
      busy = rc == SQLITE_BUSY ? 1 : 0;
    }
    if (sqlite3_close(old) != SQLITE_OK) rc = SQLITE_ERROR;
    if (logRefused()) return kStatusNoPermission;
    if (rc != SQLITE_OK || busy != 0 || frames != done) return rc == SQLITE_OK ? kStatusIoError : fromSqlite(rc);
    if (Beside after = look(wal, data, path_); after.exists && after.size > 0) return kStatusIoError;
  }
  // What is left of them (nothing to replay now) goes, each only while its name names the file seen.
  for (auto [name, about] : {std::pair{wal, Subject::Log}, std::pair{shm, Subject::LogIndex}}) {
    Beside b = look(name, data, path_);
    if (!b.exists) continue;
    if (!b.regular) return refuse(b.kind, about, name);
    if (door::Why w = door::removeFile(name, b.st); w != door::Why::None) return refuse(w, about, name);
  }
  return kStatusOk;
}

}  // namespace platform::files::indexed
