#include "platform/files/lock_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/files/extfh.h"
#include "platform/files/open_file.h"

namespace platform::files {

// --- holds of this process, by data path ------------------------------------------------------------

namespace {
struct Hold {
  LockFile lock;
  int count = 0;
  pid_t owner = 0;  // a child made by fork shares the lock but is not the holder
};
std::recursive_mutex gHoldMutex;  // lockFile asks heldHere while holdFile takes its lock
std::map<std::string, std::unique_ptr<Hold>> gHolds;

bool heldHere(const std::string& dataPath) {
  std::lock_guard<std::recursive_mutex> guard(gHoldMutex);
  auto it = gHolds.find(dataPath);
  return it != gHolds.end() && it->second->owner == ::getpid();
}
}  // namespace

FileStatus holdFile(std::string_view name) {
  std::string path = resolveFileName(name);
  std::lock_guard<std::recursive_mutex> guard(gHoldMutex);
  if (auto it = gHolds.find(path); it != gHolds.end()) {
    if (it->second->owner != ::getpid()) return kStatusFileLocked;
    ++it->second->count;
    return kStatusOk;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return statusFromErrno(errno);  // a missing file: "35"
  auto fresh = std::make_unique<Hold>();
  if (FileStatus s = fresh->lock.open(path, true); s != kStatusOk) return s;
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
  if (it != gHolds.end() && --it->second->count <= 0) gHolds.erase(it);
}

// --- descriptors of data files ---------------------------------------------------------------------

// Closing a descriptor of a file drops every classic POSIX lock that this process holds on it, the
// ones of SQLite's connections included (SQLite keeps a shared lock on a file in WAL mode while a
// connection is open; without it another process may take the log away). So the descriptors that
// hold the twin of the file lock are counted per file, and one that is done with is unlocked and
// kept until no LockFile of this process uses the file; every connection to the file belongs to an
// open that holds a LockFile, and closes before it.
namespace {
struct DataFileUse {
  int users = 0;
  std::vector<int> idle;  // unlocked, waiting for the last user
};
std::mutex gDataMutex;
std::map<std::pair<dev_t, ino_t>, DataFileUse> gDataFiles;

void unlockTwin(int fd, off_t offset) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
  }
}
}  // namespace

void LockFile::useDataFile() {
  if (usesData_) return;
  struct stat data {};
  if (::stat(dataPath_.c_str(), &data) != 0 || !S_ISREG(data.st_mode)) return;
  std::lock_guard<std::mutex> guard(gDataMutex);
  ++gDataFiles[{data.st_dev, data.st_ino}].users;
  usesData_ = true;
  dataDev_ = data.st_dev;
  dataIno_ = data.st_ino;
}

// --- the lock file ---------------------------------------------------------------------------------

LockFile::~LockFile() { close(); }

void LockFile::close() {
  if (mark_) ::munmap(const_cast<std::uint64_t*>(mark_), sizeof(std::uint64_t));
  mark_ = nullptr;
  if (fd_ >= 0) ::close(fd_);  // drops every lock of this description
  fd_ = -1;
  if (dataFd_ >= 0) unlockTwin(dataFd_, kDataLockOffset);
  if (usesData_) {
    std::lock_guard<std::mutex> guard(gDataMutex);
    auto it = gDataFiles.find({dataDev_, dataIno_});
    if (it != gDataFiles.end()) {
      if (dataFd_ >= 0) it->second.idle.push_back(dataFd_);
      if (--it->second.users <= 0) {
        for (int fd : it->second.idle) ::close(fd);
        gDataFiles.erase(it);
      }
    }
    usesData_ = false;
  }
  dataFd_ = -1;
  writable_ = sole_ = false;
}

namespace {

// Gives a lock file the data file's bits (at most rw), group, and owner where this process may set
// owners; errors are left alone (a lock file made by someone else stays as it is).
void matchDataFile(int fd, const struct stat& lock, const struct stat& data) {
  bool root = ::geteuid() == 0;
  if (!root && lock.st_uid != ::geteuid()) return;
  uid_t uid = root ? data.st_uid : static_cast<uid_t>(-1);
  if ((root && lock.st_uid != data.st_uid) || lock.st_gid != data.st_gid) (void)!::fchown(fd, uid, data.st_gid);
  if ((lock.st_mode & 07777) != (data.st_mode & 0666)) (void)!::fchmod(fd, data.st_mode & 0666);
}

}  // namespace

FileStatus LockFile::open(const std::string& dataPath, bool needWrite) {
  close();
  dataPath_ = dataPath;
  needWrite_ = needWrite;
  int err = openOnce(needWrite);
  return err == 0 ? kStatusOk : statusFromErrno(err);
}

// One try: open (or make) the lock file, check it, match it to the data file, map the change mark.
int LockFile::openOnce(bool needWrite) {
  std::string path = pathFor(dataPath_);
  struct stat data {};
  bool haveData = ::stat(dataPath_.c_str(), &data) == 0 && S_ISREG(data.st_mode);
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;  // never through a link, never wait on a pipe
  int fd = -1;
  // A lock file that someone else has just made may for a moment still carry his umask's bits.
  for (int attempt = 0; fd < 0 && attempt < 20; ++attempt) {
    fd = ::open(path.c_str(), O_RDWR | kFlags);
    if (fd >= 0) {
      writable_ = true;
      break;
    }
    int err = errno;
    if (err == ENOENT) {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0666);
      if (fd >= 0) {
        writable_ = true;  // its bits, group and owner are set below
        break;
      }
      if (errno == EEXIST) continue;  // another opener made it first: use his
      err = errno;
    }
    if (err == EACCES && needWrite && attempt + 1 < 20) {
      ::usleep(1000);
      continue;
    }
    if (needWrite || (err != EACCES && err != EPERM && err != EROFS)) return err;
    fd = ::open(path.c_str(), O_RDONLY | kFlags);
    if (fd < 0) return errno;
    writable_ = false;
  }
  if (fd < 0) return EACCES;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ::close(fd);
    return EIO;  // a link, a folder, a device or a second name: not a lock file of ours
  }
  fd_ = fd;
  if (haveData && writable_) matchDataFile(fd_, st, data);
  // Give the change mark its place (extending never overwrites a mark already there), then map it.
  if (writable_ && st.st_size < static_cast<off_t>(sizeof(std::uint64_t)))
    (void)!::ftruncate(fd_, sizeof(std::uint64_t));
  if (::fstat(fd_, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(std::uint64_t))) {
    void* p = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ, MAP_SHARED, fd_, 0);
    if (p != MAP_FAILED) mark_ = static_cast<const volatile std::uint64_t*>(p);
  }
  return 0;
}

bool LockFile::setLock(short type, std::uint64_t offset, std::uint64_t length) {
  if (fd_ < 0) return true;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required for OFD locks
  while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

FileStatus LockFile::lockFile(bool exclusive) {
  if (fd_ < 0) return kStatusOk;
  if (heldHere(dataPath_)) {
    useDataFile();  // the opens under a hold connect to the file too
    sole_ = true;
    return kStatusOk;
  }
  for (int attempt = 0;; ++attempt) {
    if (exclusive && !writable_) return kStatusFileLocked;
    if (!setLock(exclusive ? F_WRLCK : F_RDLCK, 0, 1)) return kStatusFileLocked;
    // The lock counts only on the file that the name still names: one removed or replaced meanwhile
    // would keep out nobody who opens it after us.
    struct stat mine {}, named {};
    if (::fstat(fd_, &mine) == 0 && ::lstat(pathFor(dataPath_).c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino)
      break;
    if (attempt >= 8) return kStatusFileLocked;
    close();
    if (int err = openOnce(needWrite_); err != 0) return statusFromErrno(err);
  }
  // The same lock on the data file itself, far beyond SQLite's lock bytes: a holder whose lock file
  // someone removed still keeps out those who lock a fresh one.
  useDataFile();
  if (usesData_) {
    int fd = exclusive ? ::open(dataPath_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK) : -1;
    bool canWriteLock = fd >= 0;
    if (fd < 0) fd = ::open(dataPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      struct flock fl {};
      fl.l_type = canWriteLock ? F_WRLCK : F_RDLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = kDataLockOffset;
      fl.l_len = 1;
      int rc;
      while ((rc = ::fcntl(fd, F_OFD_SETLK, &fl)) != 0 && errno == EINTR) {
      }
      if (rc != 0 && (errno == EAGAIN || errno == EACCES)) {
        {
          std::lock_guard<std::mutex> guard(gDataMutex);
          gDataFiles[{dataDev_, dataIno_}].idle.push_back(fd);  // closed with the last user (see above)
        }
        setLock(F_UNLCK, 0, 1);
        return kStatusFileLocked;
      }
      if (dataFd_ >= 0) {
        unlockTwin(dataFd_, kDataLockOffset);
        std::lock_guard<std::mutex> guard(gDataMutex);
        gDataFiles[{dataDev_, dataIno_}].idle.push_back(dataFd_);
      }
      dataFd_ = fd;
    }
  }
  sole_ = exclusive;
  return kStatusOk;
}

std::uint64_t LockFile::recordOffset(std::span<const std::uint8_t> primeKey) {
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a: the same in every program and build
  for (auto b : primeKey) {
    h ^= b;
    h *= 1099511628211ULL;
  }
  return 16 + (h & 0x3FFFFFFFFFFFFFFFULL);
}

bool LockFile::tryLockRecord(std::uint64_t offset) {
  if (fd_ < 0 || !writable_) return true;
  return setLock(F_WRLCK, offset, 1);
}

void LockFile::unlockRecord(std::uint64_t offset) {
  if (fd_ >= 0 && writable_) setLock(F_UNLCK, offset, 1);
}

std::uint64_t LockFile::changeMark() const {
  if (mark_) return __atomic_load_n(mark_, __ATOMIC_ACQUIRE);
  std::uint64_t v = 0;
  if (fd_ < 0 || ::pread(fd_, &v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) return 0;
  return v;
}

void LockFile::markChanged() {
  if (fd_ < 0 || !writable_) return;
  static std::atomic<std::uint64_t> counter{0};
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::uint64_t v = (static_cast<std::uint64_t>(::getpid()) << 40) ^
                    (static_cast<std::uint64_t>(ts.tv_sec) << 30) ^ static_cast<std::uint64_t>(ts.tv_nsec) ^
                    (++counter << 20);
  if (v == 0) v = 1;
  ssize_t n = ::pwrite(fd_, &v, sizeof v, 0);
  (void)n;
}

}  // namespace platform::files
