#include "platform/files/lock_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/door/io.h"
#include "platform/door/lock.h"
#include "platform/door/open.h"
#include "platform/door/replace.h"
#include "platform/door/why.h"
#include "platform/files/errno_status.h"
#include "platform/files/extfh.h"
#include "platform/files/file_names.h"
#include "platform/files/log_trust.h"
#include "platform/files/open_file.h"

namespace platform::files {

namespace {

using door::sameFile;

}  // namespace

// --- descriptors of data files, per file of this process -----------------------------------------

struct DataFileUse {
  int users = 0;
  int holds = 0;                // of the users, holds (which open no connection)
  std::vector<int> idle;        // unlocked, waiting for the last user
  std::vector<LockFile*> open;  // the users
  int indexFd = -1;             // the log index, read-only, to look at its locks (writerHoldsIndexByte)
};

namespace {
std::mutex gDataMutex;
std::map<std::pair<dev_t, ino_t>, DataFileUse> gDataFiles;
}  // namespace

// Counts this LockFile as a user of its file. Record locks that another user of the file only
// noted are taken now, before this one can ask for them.
void LockFile::use() {
  std::lock_guard<std::mutex> guard(gDataMutex);
  use_ = &gDataFiles[{st_.st_dev, st_.st_ino}];
  user_ = ::getpid();
  ++use_->users;
  use_->holds += isHold_;
  if (!isHold_)
    for (LockFile* other : use_->open) other->takeNoted();
  use_->open.push_back(this);
}

// Unlocks the descriptor and keeps it until the last user of its file is done, then closes them
// all. A hold that goes first makes the others of this process take the locks they only noted.
void LockFile::done() {
  std::unique_lock<std::mutex> guard(gDataMutex);
  auto it = gDataFiles.find({st_.st_dev, st_.st_ino});
  if (it == gDataFiles.end()) {
    guard.unlock();
    door::unlock(fd_, 0, 0);
    ::close(fd_);
    return;
  }
  DataFileUse& u = it->second;
  std::erase(u.open, this);
  u.holds -= isHold_;
  if (isHold_ && u.holds == 0)
    for (LockFile* other : u.open) other->takeNoted();
  door::unlock(fd_, 0, 0);  // every lock of this description
  u.idle.push_back(fd_);
  if (--u.users <= 0) {
    for (int idle : u.idle) ::close(idle);
    // No connection of this process uses the index any more, so closing drops none of SQLite's locks.
    if (u.indexFd >= 0) ::close(u.indexFd);
    gDataFiles.erase(it);
  }
  use_ = nullptr;
  noted_ = false;
}

// Takes the record lock that this LockFile only noted (under gDataMutex); nobody else can hold it
// yet. Not for exclusive use: nobody else can open the file then, and a LockFile that tries is
// refused at its file lock.
void LockFile::takeNoted() {
  if (!noted_ || exclusive_ || user_ != ::getpid()) return;  // not a copy that a child made by fork inherited
  door::tryLock(writersFd_, door::LockKind::Exclusive, static_cast<off_t>(notedOffset_), 1);
  noted_ = false;
}

namespace {

// --- holds of this process -----------------------------------------------------------------------

struct Hold {
  LockFile lock;
  int count = 0;
  pid_t owner = 0;  // a child made by fork shares the lock but is not the holder
};
std::recursive_mutex gHoldMutex;  // lockFile asks heldHere while holdFile takes its lock
std::map<std::string, std::unique_ptr<Hold>> gHolds;  // by name as resolved

Hold* holdOf(const struct stat& st) {
  for (auto& [name, hold] : gHolds)
    if (hold->owner == ::getpid() && hold->lock.isOpen() && sameFile(hold->lock.identity(), st)) return hold.get();
  return nullptr;
}

bool heldHere(const struct stat& st) {
  std::lock_guard<std::recursive_mutex> guard(gHoldMutex);
  return holdOf(st) != nullptr;
}

}  // namespace

FileStatus holdFile(std::string_view name) {
  clearReasons();
  std::string path = resolveFileName(name);
  std::lock_guard<std::recursive_mutex> guard(gHoldMutex);
  if (auto it = gHolds.find(path); it != gHolds.end()) {
    if (it->second->owner != ::getpid()) return refuse(door::Why::Locked);
    ++it->second->count;
    return kStatusOk;
  }
  auto fresh = std::make_unique<Hold>();
  fresh->lock.isHold_ = true;
  if (FileStatus s = fresh->lock.open(path, true); s != kStatusOk) return s;  // a missing file: "35"
  if (FileStatus s = fresh->lock.lockFile(true); s != kStatusOk) return s;
  fresh->count = 1;
  fresh->owner = ::getpid();
  gHolds[path] = std::move(fresh);
  return kStatusOk;
}

void releaseFile(std::string_view name) {
  std::string path = resolveFileName(name);
  std::lock_guard<std::recursive_mutex> guard(gHoldMutex);
  auto it = gHolds.find(path);
  if (it == gHolds.end() || --it->second->count > 0) return;
  // Batches kept on the file are committed while nobody else can open it yet.
  if (it->second->owner == ::getpid() && it->second->lock.isOpen()) commitBatchesOf(it->second->lock.identity());
  gHolds.erase(it);
}

bool heldAsAnotherFile(const std::string& name, const struct stat& st) {
  std::lock_guard<std::recursive_mutex> guard(gHoldMutex);
  auto it = gHolds.find(name);
  return it != gHolds.end() && it->second->owner == ::getpid() && it->second->lock.isOpen() &&
         !sameFile(it->second->lock.identity(), st);
}

bool prepareHoldMove(const struct stat& old, int fd) {
  std::lock_guard<std::recursive_mutex> guard(gHoldMutex);
  if (!holdOf(old)) return false;
  return door::tryLock(fd, door::LockKind::Exclusive, LockFile::kFileLockByte, 1);
}

void finishHoldMove(const struct stat& old, int fd, bool moved) {
  std::lock_guard<std::recursive_mutex> guard(gHoldMutex);
  Hold* hold = holdOf(old);
  if (moved && hold)
    hold->lock.adopt(fd);
  else
    ::close(fd);  // the build file had no other descriptor of this process, nor a connection
}

// --- locks on the data file ----------------------------------------------------------------------

LockFile::~LockFile() { close(); }

void LockFile::close() {
  if (writersFd_ >= 0) ::close(writersFd_);  // its locks are this description's alone
  writersFd_ = -1;
  if (fd_ >= 0) done();
  fd_ = -1;
  writable_ = sole_ = exclusive_ = sharedAsSQLite_ = false;
}

FileStatus LockFile::open(const std::string& path, bool needWrite) {
  close();
  path_ = path;
  needWrite_ = needWrite;
  // Through the door: never through a link, never blocking, a regular file of one name only.
  door::Opened f;
  door::Access access = needWrite ? door::Access::ReadWrite : door::Access::ReadWriteElseRead;
  if (door::Why w = door::openFile(path, access, f); w != door::Why::None) return refuse(w);
  st_ = f.st;
  writable_ = f.writable;
  fd_ = f.fd.release();
  use();
  return kStatusOk;
}

bool LockFile::stillNamed() const {
  struct stat named {};
  return fd_ >= 0 && door::lookAt(path_, named) == door::Why::None && sameFile(named, st_);
}

FileStatus LockFile::lockFile(bool exclusive) {
  if (fd_ < 0) return kStatusOk;
  if (heldHere(st_)) {
    sole_ = true;
    return kStatusOk;
  }
  // The lock counts only on the file that the name still names: one replaced meanwhile (a rebuild
  // that finished) keeps out nobody who opens the name after us. So the name is opened again.
  for (int attempt = 0;; ++attempt) {
    if (exclusive && !writable_) return refuse(door::Why::NoPermission);
    door::LockKind kind = exclusive ? door::LockKind::Exclusive : door::LockKind::Shared;
    if (!door::tryLock(fd_, kind, kFileLockByte, 1)) return refuse(door::Why::Locked);
    if (stillNamed()) break;
    if (attempt >= 8) return refuse(door::Why::Locked);
    if (FileStatus s = this->open(std::string(path_), needWrite_); s != kStatusOk) return s;
  }
  sole_ = exclusive_ = exclusive;
  return kStatusOk;
}

bool LockFile::stillSole() const { return fd_ >= 0 && (exclusive_ || (sole_ && heldHere(st_))); }

bool LockFile::trySoleMoment() {
  if (sole_) return true;
  return writable_ && door::tryLock(fd_, door::LockKind::Exclusive, kFileLockByte, 1);
}

void LockFile::endSoleMoment() {
  if (!sole_) door::tryLock(fd_, door::LockKind::Shared, kFileLockByte, 1);  // back to shared use, never unlocked between
}

bool LockFile::onlyUseHere() const {
  if (!isOpen()) return false;
  std::lock_guard<std::mutex> guard(gDataMutex);
  auto it = gDataFiles.find({st_.st_dev, st_.st_ino});
  return it != gDataFiles.end() && it->second.users - it->second.holds == 1;
}

bool LockFile::holdGuard(std::chrono::milliseconds patience) {
  return fd_ >= 0 && door::lockWithin(fd_, door::LockKind::Shared, kGuardByte, 1, patience);
}
bool LockFile::tryGuardForCheckpoint(std::chrono::milliseconds patience) {
  return writable_ && fd_ >= 0 && door::lockWithin(fd_, door::LockKind::Exclusive, kGuardByte, 1, patience);
}
void LockFile::releaseGuard() { door::unlock(fd_, kGuardByte, 1); }

// SQLite's shared lock: a read lock on its 510 "shared" bytes after the pending and reserved byte at
// 1 GiB. A writer's last close removes the log only with a write lock on all of them.
namespace {
constexpr off_t kSQLiteSharedFirst = (off_t{1} << 30) + 2;
constexpr off_t kSQLiteSharedSize = 510;
}  // namespace

bool LockFile::holdSharedAsSQLite() {
  if (!sharedAsSQLite_) sharedAsSQLite_ = door::tryLock(fd_, door::LockKind::Shared, kSQLiteSharedFirst, kSQLiteSharedSize);
  return sharedAsSQLite_;
}

void LockFile::releaseSharedAsSQLite() {
  if (sharedAsSQLite_) door::unlock(fd_, kSQLiteSharedFirst, kSQLiteSharedSize);
  sharedAsSQLite_ = false;
}

std::uint64_t LockFile::recordOffset(std::span<const std::uint8_t> primeKey) {
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a: the same in every program and build
  for (auto b : primeKey) {
    h ^= b;
    h *= 1099511628211ULL;
  }
  return static_cast<std::uint64_t>(kRecordBytes) + (h & ((std::uint64_t{1} << 61) - 1));
}

std::uint64_t LockFile::recordOffset(std::span<const std::uint8_t> record, const KeyDef& key) {
  return static_cast<std::uint64_t>(kRecordBytes) + (keyHash(record, key) & ((std::uint64_t{1} << 61) - 1));
}

bool LockFile::tryLockRecord(std::uint64_t offset) {
  if (fd_ < 0 || !writable_) return true;
  if (writersFd_ < 0) return false;  // an I-O open made it (openWritersLock)
  if (sole_) {
    std::lock_guard<std::mutex> guard(gDataMutex);
    if (noted_ && notedOffset_ == offset) return true;
    // Alone: held exclusively by this LockFile, or by a hold of this process with no other user.
    bool alone = exclusive_ || (use_ && use_->holds > 0 && use_->users - use_->holds == 1);
    if (alone && !noted_) {
      noted_ = true;
      notedOffset_ = offset;
      return true;
    }
  }
  if (door::tryLock(writersFd_, door::LockKind::Exclusive, static_cast<off_t>(offset), 1)) return true;
  noteLockReason("hat einen Satz, den gerade ein anderes Programm zum Ändern gelesen hat");
  return false;
}

void LockFile::unlockRecord(std::uint64_t offset) {
  if (fd_ < 0 || !writable_) return;
  if (sole_) {
    std::lock_guard<std::mutex> guard(gDataMutex);
    if (noted_ && notedOffset_ == offset) {
      noted_ = false;
      return;
    }
  }
  door::unlock(writersFd_, static_cast<off_t>(offset), 1);
}

void LockFile::adopt(int fd) {
  std::string path = path_;
  close();
  path_ = std::move(path);
  if (::fstat(fd, &st_) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  use();
  writable_ = sole_ = exclusive_ = true;
}


// --- the writers' lock file ----------------------------------------------------------------------

namespace {

// The whole content of a writers' lock file: what tells it from any other file of that name.
constexpr char kWritersMark[] = "Sperren der Schreiber dieser Datei\n";
constexpr std::size_t kWritersMarkSize = sizeof kWritersMark - 1;

// The mode of a writers' lock file of `owner` beside the data file `data`: rw for each class that
// may write the data file, nothing else. Its owner class is the user who made it: the data file's
// owner, for whom it follows the data file's owner bits, or another user who may write it.
mode_t writersMode(const struct stat& data, uid_t owner) {
  mode_t mode = 0;
  if (owner != data.st_uid || (data.st_mode & S_IWUSR)) mode |= 0600;
  if (data.st_mode & S_IWGRP) mode |= 0060;
  if (data.st_mode & S_IWOTH) mode |= 0006;
  return mode;
}

bool followsData(const struct stat& lock, const struct stat& data) {
  return lock.st_gid == data.st_gid && (lock.st_mode & 07777) == writersMode(data, lock.st_uid);
}

bool marked(int fd, const struct stat& st) {
  char buf[kWritersMarkSize];
  return st.st_size == static_cast<off_t>(kWritersMarkSize) && door::readAllAt(fd, buf, sizeof buf, 0) &&
         std::memcmp(buf, kWritersMark, sizeof buf) == 0;
}

}  // namespace

FileStatus LockFile::openWritersLock() { return findWritersLock(true); }

namespace {
// Keeps the reasons of the call under way from a look that SQLite's locking makes on the way.
class KeepReasons {
 public:
  KeepReasons() : why_(door::lastWhy()), err_(door::lastErrno()), reason_(lockReason()) {}
  ~KeepReasons() {
    door::clearLastWhy();
    door::noteWhy(why_, err_);
    noteLockReason(std::move(reason_));
  }

 private:
  door::Why why_;
  int err_;
  std::string reason_;
};
}  // namespace

int LockFile::writersLock() {
  if (writersFd_ < 0) {
    KeepReasons keep;
    findWritersLock(false);
  }
  return writersFd_;
}

namespace {

// The rest of the reason where a writers' lock file that this user may not use stands.
constexpr const char* kReplacedLater = "sie wird ersetzt, sobald niemand sonst die Datei geöffnet hat";

FileStatus notALockFile(const std::string& name) {
  noteLockReason("kann nicht geändert werden: " + name + " ist keine Sperrdatei");
  return kStatusNoPermission;
}

// Sets the writers' lock file `f` right, by its owner (or root): the data file `data`'s mode or
// group changed since it was made.
void setRightByOwner(door::Opened& f, const struct stat& data) {
  uid_t owner = ::geteuid() == 0 ? data.st_uid : f.st.st_uid;
  if (f.st.st_uid != owner || f.st.st_gid != data.st_gid)
    (void)!::fchown(f.fd.get(), ::geteuid() == 0 ? owner : static_cast<uid_t>(-1), data.st_gid);
  (void)!::fchmod(f.fd.get(), writersMode(data, owner));
  ::fstat(f.fd.get(), &f.st);
}

}  // namespace

// Opens the writers' lock file; with `make`, makes it where none stands, and replaces one that
// this user may not use, or whose mode no longer follows the data file's, while no other process
// has the data file open (a moment of sole use).
FileStatus LockFile::findWritersLock(bool make) {
  if (writersFd_ >= 0) return kStatusOk;
  if (!isOpen() || !writable_) return kStatusNoPermission;
  const std::string path = path_ + kWritersLockSuffix;
  for (int attempt = 0; attempt < 4; ++attempt) {
    door::Opened f;  // what stands there, open until the attempt ends
    FoundWritersLock found;
    if (std::optional<FileStatus> s = lookAtWritersLock(path, make, f, found)) return *s;
    if (!make) return kStatusFileLocked;
    if (std::optional<FileStatus> s = makeWritersLock(path, found)) return *s;
  }
  return kStatusFileLocked;
}

// What stands at the writers' lock file's name `path`: one to use (opened into `f`), one to
// replace (in `found`), or nothing. A status where the search ends here.
std::optional<FileStatus> LockFile::lookAtWritersLock(const std::string& path, bool make, door::Opened& f,
                                                      FoundWritersLock& found) {
  const std::string name = door::baseOf(path);
  door::Why w = door::openFile(path, door::Access::ReadWrite, f);
  if (w == door::Why::None) return useStandingWritersLock(name, make, f, found);
  if (w == door::Why::NoPermission) {
    // One he may not open: its mode no longer follows the data file's. It is replaced only where
    // what stands there is a lock file by all he can see of it.
    struct stat& standing = found.standing;
    if (door::lookAt(path, standing) != door::Why::None || !S_ISREG(standing.st_mode) || standing.st_nlink != 1 ||
        standing.st_size != static_cast<off_t>(kWritersMarkSize))
      return make ? notALockFile(name) : kStatusFileLocked;
    noteLockReason("kann zur Zeit nicht geändert werden: ihre Sperrdatei " + name +
                   " lässt diesen Benutzer nicht zu; ihr Besitzer stellt sie richtig, oder " + kReplacedLater);
    found.replaces = true;
  } else if (w != door::Why::Missing) {
    noteLockReason("kann nicht geändert werden: " + name + " " + door::reasonText(w, door::lastErrno()));
    return kStatusNoPermission;
  }
  return std::nullopt;
}

// The writers' lock file `f` (named `name`) that stands there: used where its owner could write
// the data file, and where its mode follows the data file's or no moment of sole use is had to
// replace it; else marked in `found` for replacing.
std::optional<FileStatus> LockFile::useStandingWritersLock(const std::string& name, bool make, door::Opened& f,
                                                           FoundWritersLock& found) {
  if (!marked(f.fd.get(), f.st)) return notALockFile(name);
  bool trusted = indexed::trustedBeside(f.st, st_, path_);
  if (trusted && !followsData(f.st, st_) && (f.st.st_uid == ::geteuid() || ::geteuid() == 0))
    setRightByOwner(f, st_);
  // One of another writer whose mode does not follow is used as it is until a moment of sole use.
  found.sole = make && !followsData(f.st, st_) && onlyUseHere() && trySoleMoment();
  if (trusted && !found.sole) {
    writersFd_ = f.fd.release();
    if (make) door::clearLastWhy();  // what the look on the way noted
    return kStatusOk;
  }
  if (!trusted)
    noteLockReason("kann zur Zeit nicht geändert werden: ihre Sperrdatei " + name +
                   " gehört einem Benutzer, der die Datei nicht schreiben darf; " + kReplacedLater);
  found.standing = f.st;
  found.replaces = true;
  return std::nullopt;
}

// Makes the writers' lock file where none stands; replaces the one found only while no other
// process (nor another open of this one) has the data file open, so that nobody holds a lock in
// the one that goes. nullopt when someone else made one meanwhile: the search tries again.
std::optional<FileStatus> LockFile::makeWritersLock(const std::string& path, const FoundWritersLock& found) {
  const struct stat* replacing = found.replaces ? &found.standing : nullptr;
  if (replacing && !found.sole && (!onlyUseHere() || !trySoleMoment())) return kStatusFileLocked;  // the reason is noted
  door::Why made = replaceWritersLock(path, replacing);
  if (replacing) endSoleMoment();
  if (writersFd_ >= 0) {
    clearLockReason();
    door::clearLastWhy();
    return kStatusOk;
  }
  if (made == door::Why::Changed || made == door::Why::Taken) return std::nullopt;  // someone else made it meanwhile
  noteLockReason("kann nicht geändert werden: ihre Sperrdatei " + door::baseOf(path) + " kann nicht angelegt werden (" +
                 door::reasonText(made, door::lastErrno()) + ")");
  return made == door::Why::NoSpace || made == door::Why::Failed ? kStatusIoError : kStatusNoPermission;
}

// Builds a lock file beside the data file (its mark, the mode for its owner, the data file's group
// where this user may give it; the data file's owner where root builds it) and puts it in place of
// `standing`, or where nothing stands; keeps its descriptor on success.
door::Why LockFile::replaceWritersLock(const std::string& path, const struct stat* standing) {
  struct stat like = st_;
  like.st_mode = S_IFREG | writersMode(st_, ::geteuid() == 0 ? st_.st_uid : ::geteuid());
  door::Replacement r;
  door::Why w = r.begin(path, standing, &like, door::Replacement::Group::KeepWherePossible);
  if (w != door::Why::None) return w;
  if (!door::writeAll(r.fd(), kWritersMark, kWritersMarkSize)) return door::whyOfErrno(errno);
  int kept = -1;
  door::Replacement::Hooks hooks;
  hooks.keepDescriptor = [&](int fd) {
    kept = fd;
    return true;
  };
  hooks.afterSwap = [&](int fd, bool swapped) {
    if (!swapped) {
      ::close(fd);
      kept = -1;
    }
  };
  w = r.commit(hooks);
  if (w == door::Why::None && kept >= 0) {
    writersFd_ = kept;
  } else if (kept >= 0) {
    ::close(kept);
  }
  return w;
}

bool LockFile::writerHoldsIndexByte(const std::string& indexPath, off_t byte) {
  KeepReasons keep;
  std::lock_guard<std::mutex> guard(gDataMutex);
  if (!use_) return false;
  // The index is looked at through a descriptor of this process's use of the file, kept until its
  // last user is done: closing it earlier would drop SQLite's own locks on it.
  struct stat named {}, held {};
  bool stale = use_->indexFd >= 0 &&
               (door::lookAt(indexPath, named) != door::Why::None || ::fstat(use_->indexFd, &held) != 0 ||
                !door::sameFile(named, held));
  if (use_->indexFd < 0 || stale) {
    door::Opened f;
    if (door::openFile(indexPath, door::Access::Read, f, door::OneName::NotNeeded) != door::Why::None) return false;
    // An index that went since (its connections are all gone) holds no lock of this process.
    if (use_->indexFd >= 0) ::close(use_->indexFd);
    use_->indexFd = f.fd.release();
  }
  return door::lockedByOther(use_->indexFd, door::LockKind::Shared, byte, 1);  // only a write lock keeps a reader out
}

}  // namespace platform::files
