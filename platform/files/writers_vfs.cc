#include "platform/files/writers_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/door/lock.h"
#include "platform/files/store_sqlite.h"

namespace platform::files::indexed {

namespace {

// SQLite's lock slots in the log index (its lock bytes begin at byte 120): writing, checkpointing
// and recovering (0, 1, 2), the readers of the file alone (3), the readers of the log (4 to 7).
constexpr int kWritersSlots = 3;
constexpr int kReadersAlone = 3;
constexpr off_t kIndexLockBytes = 120;

thread_local LockFile* tOpening = nullptr;

sqlite3_vfs* gBase = nullptr;
sqlite3_vfs gVfs;
sqlite3_io_methods gMethods;

// The file of a main database: SQLite's own file right behind it.
struct ShimFile {
  sqlite3_file base;   // its methods: gMethods
  sqlite3_file* real;  // SQLite's unix file
  LockFile* lock;      // the data file's, or null
  const char* name;    // the database's name (SQLite keeps it until the close)
  unsigned mirrored;   // per slot: SQLite's exclusive lock on the index is held
  unsigned owned;      // per slot: the exclusive lock in the writers' lock file is held
};

constexpr std::size_t kShimSize = (sizeof(ShimFile) + 15) / 16 * 16;

ShimFile* shim(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f); }
sqlite3_file* real(sqlite3_file* f) { return shim(f)->real; }
const sqlite3_io_methods* realMethods(sqlite3_file* f) { return real(f)->pMethods; }

int shimClose(sqlite3_file* f) { return realMethods(f)->xClose(real(f)); }
int shimRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) { return realMethods(f)->xRead(real(f), buf, n, at); }
int shimWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
  return realMethods(f)->xWrite(real(f), buf, n, at);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) { return realMethods(f)->xTruncate(real(f), size); }
int shimSync(sqlite3_file* f, int flags) { return realMethods(f)->xSync(real(f), flags); }
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) { return realMethods(f)->xFileSize(real(f), size); }
int shimLock(sqlite3_file* f, int level) { return realMethods(f)->xLock(real(f), level); }
int shimUnlock(sqlite3_file* f, int level) { return realMethods(f)->xUnlock(real(f), level); }
int shimCheckReserved(sqlite3_file* f, int* out) { return realMethods(f)->xCheckReservedLock(real(f), out); }
int shimFileControl(sqlite3_file* f, int op, void* arg) { return realMethods(f)->xFileControl(real(f), op, arg); }
int shimSectorSize(sqlite3_file* f) { return realMethods(f)->xSectorSize(real(f)); }
int shimDevice(sqlite3_file* f) { return realMethods(f)->xDeviceCharacteristics(real(f)); }
int shimShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return realMethods(f)->xShmMap(real(f), page, size, extend, out);
}
void shimShmBarrier(sqlite3_file* f) { realMethods(f)->xShmBarrier(real(f)); }
int shimShmUnmap(sqlite3_file* f, int deleteFlag) { return realMethods(f)->xShmUnmap(real(f), deleteFlag); }
int shimFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  auto* m = realMethods(f);
  if (m->iVersion < 3 || !m->xFetch) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return m->xFetch(real(f), at, n, out);
}
int shimUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
  auto* m = realMethods(f);
  return m->iVersion < 3 || !m->xUnfetch ? SQLITE_OK : m->xUnfetch(real(f), at, p);
}

// A reader's slot (3 + K, K > 0) whose mark no reader can be using: SQLite's readers use only
// marks no greater than the log's frame count (which grows until the log starts anew, and that
// needs every such slot), and check the mark again once they hold its lock.
bool markUnused(ShimFile* s, int slot) {
  volatile void* region = nullptr;
  if (realMethods(&s->base)->xShmMap(s->real, 0, kWalIndexRegion, 0, &region) != SQLITE_OK || !region) return false;
  auto words = static_cast<const volatile std::uint32_t*>(region);
  std::uint32_t frames = __atomic_load_n(&words[kWalIndexFramesWord], __ATOMIC_ACQUIRE);
  std::uint32_t mark = __atomic_load_n(&words[kWalIndexReadMarkWord + (slot - kReadersAlone)], __ATOMIC_ACQUIRE);
  return mark > frames;  // also 0xFFFFFFFF: not in use
}

void unlockExclusive(ShimFile* s, int slot, int flags) {
  if (s->mirrored & (1u << slot)) realMethods(&s->base)->xShmLock(s->real, slot, 1, flags);
  if (s->owned & (1u << slot)) door::unlock(s->lock->writersLock(), LockFile::kLogLockBytes + slot, 1);
  s->mirrored &= ~(1u << slot);
  s->owned &= ~(1u << slot);
}

// An exclusive lock of one slot: in the lock file first (it decides among writers), then on the
// index. A reader's lock there is passed over where no reader can rely on it: in the slots of
// writing, checkpointing and recovering (a reader only looks there for a moment), and in a
// reader's slot whose mark nobody can use; never in slot 3 (readers of the file alone).
int lockExclusive(ShimFile* s, int slot, int flags) {
  const int fd = s->lock ? s->lock->writersLock() : -1;
  if (fd >= 0) {
    if (!door::tryLock(fd, door::LockKind::Exclusive, LockFile::kLogLockBytes + slot, 1)) return SQLITE_BUSY;
    s->owned |= 1u << slot;
  }
  int rc = realMethods(&s->base)->xShmLock(s->real, slot, 1, flags);
  if (rc == SQLITE_OK) {
    s->mirrored |= 1u << slot;
    return SQLITE_OK;
  }
  bool passOver = rc == SQLITE_BUSY && fd >= 0 && slot != kReadersAlone &&
                  (slot < kWritersSlots || markUnused(s, slot)) &&
                  !s->lock->writerHoldsIndexByte(std::string(s->name) + "-shm", kIndexLockBytes + slot);
  if (passOver) return SQLITE_OK;
  unlockExclusive(s, slot, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE);
  return rc;
}

// Shared locks are SQLite's own: only a writer's lock can be in their way, and a writer's exclusive
// lock finds them in the index.
int shimShmLock(sqlite3_file* f, int offset, int n, int flags) {
  ShimFile* s = shim(f);
  if (!(flags & SQLITE_SHM_EXCLUSIVE) || !s->lock) return realMethods(f)->xShmLock(real(f), offset, n, flags);
  if (flags & SQLITE_SHM_UNLOCK) {
    for (int slot = offset + n - 1; slot >= offset; --slot) unlockExclusive(s, slot, flags);
    return SQLITE_OK;
  }
  for (int slot = offset; slot < offset + n; ++slot) {
    if (int rc = lockExclusive(s, slot, flags); rc != SQLITE_OK) {
      for (int back = slot - 1; back >= offset; --back) unlockExclusive(s, back, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE);
      return rc;
    }
  }
  return SQLITE_OK;
}

int shimOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  if (!(flags & SQLITE_OPEN_MAIN_DB)) return gBase->xOpen(gBase, name, file, flags, outFlags);
  ShimFile* s = shim(file);
  s->base.pMethods = nullptr;
  s->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kShimSize);
  s->real->pMethods = nullptr;
  s->lock = tOpening;
  s->name = name;
  s->mirrored = s->owned = 0;
  int rc = gBase->xOpen(gBase, name, s->real, flags, outFlags);
  if (s->real->pMethods) s->base.pMethods = &gMethods;  // SQLite closes what has methods
  return rc;
}

}  // namespace

const char* writersVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    gBase = sqlite3_vfs_find(nullptr);
    gVfs = *gBase;
    gVfs.zName = "tarmik-writers";
    gVfs.pNext = nullptr;
    gVfs.szOsFile = static_cast<int>(kShimSize) + gBase->szOsFile;
    gVfs.xOpen = shimOpen;
    gMethods = sqlite3_io_methods{
        3,           shimClose,       shimRead,     shimWrite,      shimTruncate,       shimSync,
        shimFileSize, shimLock,       shimUnlock,   shimCheckReserved, shimFileControl, shimSectorSize,
        shimDevice,  shimShmMap,      shimShmLock,  shimShmBarrier, shimShmUnmap,       shimFetch,
        shimUnfetch};
    sqlite3_vfs_register(&gVfs, 0);
  });
  return gVfs.zName;
}

WritersOpen::WritersOpen(LockFile& lock) : previous_(tOpening) { tOpening = &lock; }
WritersOpen::~WritersOpen() { tOpening = previous_; }

}  // namespace platform::files::indexed
