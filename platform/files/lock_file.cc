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
  if (int err = fresh->lock.open(path, true); err != 0) return statusFromErrno(err);
  if (!fresh->lock.lockFile(true)) return kStatusFileLocked;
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

// --- the lock file ---------------------------------------------------------------------------------

LockFile::~LockFile() {
  if (mark_) ::munmap(const_cast<std::uint64_t*>(mark_), sizeof(std::uint64_t));
  if (fd_ >= 0) ::close(fd_);  // drops every lock of this description
}

int LockFile::open(const std::string& dataPath, bool needWrite) {
  std::string path = pathFor(dataPath);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd >= 0) {
    writable_ = true;
  } else {
    int err = errno;
    if (needWrite) return err;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno;
    writable_ = false;
  }
  fd_ = fd;
  dataPath_ = dataPath;
  // Give the change mark its place (extending never overwrites a mark already there), then map it.
  struct stat st {};
  if (writable_ && ::fstat(fd_, &st) == 0 && st.st_size < static_cast<off_t>(sizeof(std::uint64_t)))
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

bool LockFile::lockFile(bool exclusive) {
  if (fd_ < 0) return true;
  if (heldHere(dataPath_)) return sole_ = true;
  if (exclusive && !writable_) return false;
  if (!setLock(exclusive ? F_WRLCK : F_RDLCK, 0, 1)) return false;
  sole_ = exclusive;
  return true;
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
