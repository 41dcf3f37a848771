// The SQLite VFS of writers' connections: SQLite's own, but where a user who may only read the
// file cannot stop a writer through SQLite's locks.
//
// SQLite keeps the locks of its log in bytes of the log index ("-shm"): writing, checkpointing and
// recovering the log, and the readers' slots (which frames of the log they still read). A reader
// opens the index read-only, and a read lock needs no more than that: a user who may only read the
// file could hold the byte of writing as long as he liked and stop every writer, or hold every
// readers' slot while no slot has a mark in use, so that no connection could read the log at all.
// Here every exclusive lock of a writer is taken first in the writers' lock file (lock_file.h),
// which decides among writers, then on the index, where SQLite's readers look for it. A reader's
// lock that stands in the way there is passed over where no reader can rely on it: in the slots of
// writing, checkpointing and recovering (a reader only looks at them for a moment), and in a
// readers' slot whose mark nobody can use (SQLite's readers check the mark again once they hold
// the slot). A writer's lock there (a program that opens the file with SQLite alone) is never
// passed over, nor a lock on the slot of the readers who read the file without the log, nor a
// reader's slot that holds a mark: with those a reader still holds up checkpoints, never a change.
// Shared locks stay SQLite's own. A writer without a usable lock file (none stands yet, or one it
// may not use) locks as SQLite does.
//
//   WritersOpen opening(lock);  // around sqlite3_open_v2 of a writer's connection
//   sqlite3_open_v2(uri, &db, flags, writersVfs());
#pragma once

#include "platform/files/lock_file.h"

namespace platform::files::indexed {

// The VFS's name, registered on the first call.
const char* writersVfs();

// The LockFile of the data file that the connection opened meanwhile (on this thread) belongs to.
class WritersOpen {
 public:
  explicit WritersOpen(LockFile& lock);
  ~WritersOpen();
  WritersOpen(const WritersOpen&) = delete;
  WritersOpen& operator=(const WritersOpen&) = delete;

 private:
  LockFile* previous_;
};

}  // namespace platform::files::indexed
