// What the parts of the indexed store share in their use of SQLite: its result codes as file
// statuses (and which of them pass), the layout of its log index, a statement reset when the
// operation that used it ends, the size of a file by name.
//
//   ResetOnExit reset{s};
//   if (int rc = sqlite3_step(s); rc != SQLITE_ROW) return fromSqlite(rc);
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <string>

#include "platform/door/open.h"
#include "platform/files/errno_status.h"
#include "platform/files/open_file.h"

namespace platform::files::indexed {

// SQLite's passing answers: a writer holds a lock, or a reader on the log met the log index
// while a writer rewrote, recovered or restarted it (and SQLite's own tries ran out). The same
// read may work a moment later.
inline bool passingAnswer(int rc) {
  switch (rc) {
    case SQLITE_READONLY_RECOVERY:
    case SQLITE_READONLY_CANTINIT:
    case SQLITE_READONLY_CANTLOCK:
      return true;
    default:
      return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_PROTOCOL;
  }
}

inline FileStatus fromSqlite(int rc) {
  if (passingAnswer(rc)) return kStatusFileLocked;  // never "37": the user may read the file
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return kStatusOk;
    case SQLITE_CONSTRAINT:
      return kStatusDuplicate;
    case SQLITE_LOCKED:
      return kStatusFileLocked;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
      return kStatusCorrupt;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kStatusNoPermission;
    case SQLITE_FULL:
      return refuse(door::Why::NoSpace);  // "30", and why
    default:
      return kStatusIoError;
  }
}

// SQLite's log index (FILE-shm) as a connection maps it, in words of 4 bytes: in its first region two
// copies of the index header, which agree while no commit is under way, then the readers' marks.
inline constexpr int kWalIndexRegion = 32768;    // SQLite's unit of mapping the index
inline constexpr int kWalIndexHeaderWords = 12;  // one copy of the header: 48 bytes
inline constexpr int kWalIndexInitByte = 12;     // isInit: nonzero once the header is made
inline constexpr int kWalIndexFramesWord = 4;    // mxFrame: the frames of the log that count
inline constexpr int kWalIndexSaltByte = 32;     // the salts of the log header (its bytes 16 to 23)
inline constexpr int kWalIndexReadMarkWord = 25;  // the mark of read lock slot 3 + K is word 25 + K

// Resets a statement when the operation that used it ends, so that no read stays open.
struct ResetOnExit {
  sqlite3_stmt* s;
  ~ResetOnExit() {
    if (s) sqlite3_reset(s);
  }
};

inline bool fileSize(const std::string& path, off_t& size) {
  struct stat st {};
  if (door::lookAt(path, st) != door::Why::None) return false;
  size = st.st_size;
  return true;
}

}  // namespace platform::files::indexed
