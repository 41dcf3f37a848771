#include "platform/files/lock_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/door/open.h"
#include "platform/door/why.h"
#include "platform/files/errno_status.h"
#include "platform/files/extfh.h"
#include "platform/files/file_names.h"
#include "platform/files/open_file.h"

namespace platform::files {

namespace {

bool setOfdLock(int fd, short type, off_t offset, off_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  fl.l_pid = 0;  // required for OFD locks
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

using door::sameFile;

}  // namespace

// --- descriptors of data files, per file of this process -----------------------------------------

struct DataFileUse {
  int users = 0;
  int holds = 0;                // of the users, holds (which open no connection)
  std::vector<int> idle;        // unlocked, waiting for the last user
  std::vector<LockFile*> open;  // the users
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
    setOfdLock(fd_, F_UNLCK, 0, 0);
    ::close(fd_);
    return;
  }
  DataFileUse& u = it->second;
  std::erase(u.open, this);
  u.holds -= isHold_;
  if (isHold_ && u.holds == 0)
    for (LockFile* other : u.open) other->takeNoted();
  setOfdLock(fd_, F_UNLCK, 0, 0);  // every lock of this description
  u.idle.push_back(fd_);
  if (--u.users <= 0) {
    for (int idle : u.idle) ::close(idle);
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
  setOfdLock(fd_, F_WRLCK, static_cast<off_t>(notedOffset_), 1);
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
  door::clearLastWhy();
  clearRefusal();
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
  return setOfdLock(fd, F_WRLCK, LockFile::kFileLockByte, 1);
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
  if (fd_ >= 0) done();
  fd_ = -1;
  writable_ = sole_ = exclusive_ = false;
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

bool LockFile::setLock(short type, off_t offset, off_t length) {
  return fd_ >= 0 && setOfdLock(fd_, type, offset, length);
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
    if (!setLock(exclusive ? F_WRLCK : F_RDLCK, kFileLockByte, 1)) return refuse(door::Why::Locked);
    if (stillNamed()) break;
    if (attempt >= 8) return refuse(door::Why::Locked);
    if (FileStatus s = open(std::string(path_), needWrite_); s != kStatusOk) return s;
  }
  sole_ = exclusive_ = exclusive;
  return kStatusOk;
}

bool LockFile::stillSole() const { return fd_ >= 0 && (exclusive_ || (sole_ && heldHere(st_))); }

bool LockFile::trySoleMoment() {
  if (sole_) return true;
  return writable_ && setLock(F_WRLCK, kFileLockByte, 1);
}

void LockFile::endSoleMoment() {
  if (!sole_) setLock(F_RDLCK, kFileLockByte, 1);  // back to shared use, never unlocked between
}

bool LockFile::onlyUseHere() const {
  if (!regular()) return false;
  std::lock_guard<std::mutex> guard(gDataMutex);
  auto it = gDataFiles.find({st_.st_dev, st_.st_ino});
  return it != gDataFiles.end() && it->second.users - it->second.holds == 1;
}

bool LockFile::holdGuard() { return setLock(F_RDLCK, kGuardByte, 1); }
bool LockFile::tryGuardForCheckpoint() { return writable_ && setLock(F_WRLCK, kGuardByte, 1); }
void LockFile::releaseGuard() { setLock(F_UNLCK, kGuardByte, 1); }

std::uint64_t LockFile::recordOffset(std::span<const std::uint8_t> primeKey) {
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a: the same in every program and build
  for (auto b : primeKey) {
    h ^= b;
    h *= 1099511628211ULL;
  }
  return static_cast<std::uint64_t>(kRecordBytes) + (h & ((std::uint64_t{1} << 61) - 1));
}

std::uint64_t LockFile::recordOffset(std::span<const std::uint8_t> record, const KeyDef& key) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const auto& c : key)
    for (std::uint32_t i = 0; i < c.length; ++i) {
      std::size_t at = std::size_t{c.offset} + i;
      h ^= at < record.size() ? record[at] : 0;  // as extractKey
      h *= 1099511628211ULL;
    }
  return static_cast<std::uint64_t>(kRecordBytes) + (h & ((std::uint64_t{1} << 61) - 1));
}

bool LockFile::tryLockRecord(std::uint64_t offset) {
  if (fd_ < 0 || !writable_) return true;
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
  return setLock(F_WRLCK, static_cast<off_t>(offset), 1);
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
  setLock(F_UNLCK, static_cast<off_t>(offset), 1);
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

}  // namespace platform::files
