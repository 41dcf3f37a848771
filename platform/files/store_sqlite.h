// What the parts of the indexed store share in their use of SQLite: its result codes as file
// statuses (and which of them pass), a statement reset when the operation that used it ends, the
// size of a file by name.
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
