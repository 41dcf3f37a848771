// The status that the handler answers for a refusal of the door (door::Why), the one mapping that
// every kind of file, the locks and the output builds share, and the reason that statusReason()
// gives for it afterwards.
//
//   door::Opened f;
//   if (door::Why w = door::openFile(path, door::Access::Read, f); w != door::Why::None) return refuse(w);
//   ...
//   return refuse(door::Why::NotAFile, Subject::Log, path + "-wal");  // "37", and why
//
// Statuses: "35" Missing; "37" Link, NotAFile, SeveralNames, NoPermission, ReadOnly, GroupNotKept:
// a link, a FIFO, socket, device or folder where a file is expected, and a file of more than one
// name answer alike, at the data name and beside it; 9/065 Locked; "30" NoSpace, Taken, Changed,
// Failed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/door/why.h"
#include "records/file_status.h"

namespace platform::files {

using records::FileStatus;

// What a refusal is about: the data file itself, or a file or folder that belongs to it.
enum class Subject : std::uint8_t {
  DataFile,
  Log,       // SQLite's log, FILE-wal
  LogIndex,  // its index, FILE-shm
  Journal,   // SQLite's rollback journal, FILE-journal
  Folder,    // the folder that holds the data file
  Source,    // the file that an output regenerates the data file from
};

// Refusals that are not the door's.
enum class Cause : std::uint8_t {
  Door,          // the door's reason (door::Why)
  ForeignLog,    // a log whose owner may not write the data file: never applied, left as it is
  OthersLog,     // another user's log with records, which this user may neither read nor take over
  ReservedName,  // a data file named as a file beside one (-wal, -shm, -journal)
};

// Notes a refusal for statusReason and answers its status. `name` is the file or folder concerned
// where it is not the data file (its path, of which the last part is shown).
FileStatus refuse(door::Why why, Subject about = Subject::DataFile, const std::string& name = {}, int err = 0);
FileStatus refuse(Cause cause, FileStatus status, Subject about = Subject::DataFile, const std::string& name = {});
// Whether a refusal is noted since the last clearRefusal, on this thread.
bool refusalNoted();
void clearRefusal();
// The German predicate of the refusal noted last, for a line "<data file> <reason>"; empty when
// none is noted.
std::string refusalReason();

// Why the lock status (or a refusal at the writers' lock file) of the call under way was given,
// more precisely than the door's reasons: who holds what. A German predicate for a line "<file>
// <reason>"; statusReason (extfh.h) prefers it.
void noteLockReason(std::string reason);
const std::string& lockReason();
void clearLockReason();

// Forgets the reasons of the call before on this thread (the door's, the refusal, the lock
// reason): every call of the handler starts with it, so that what it answers is its own.
void clearReasons();

// Whether `name` ends as a file beside a data file does ("-wal", "-shm", "-journal"): such a name is
// never a data file's.
bool reservedName(const std::string& name);

}  // namespace platform::files
