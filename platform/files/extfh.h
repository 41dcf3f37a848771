// The record-file handler: one entry, EXTFH(operation, control block).
//
// A program keeps one FileControlBlock (control_block.h) per file description: it fills in the
// name, record area, record lengths, organisation and key-definition block once, then calls EXTFH
// with an operation code; every call leaves its two-byte status in FCBStatus. Indexed files are
// stored one SQLite database per file; a data view (organisation sequential, recording mode
// variable, opened under an indexed file's name) reads an indexed file's records in stored order
// without its index.
//
// How files behave:
// - Locks are open-file-description locks (lock_file.h): the file lock on the data file itself,
//   the record locks in the writers' lock file beside it ("FX01.DAT-lock", which only users who may
//   write the data file can open; the first I-O open makes it). Lock mode 1 (exclusive) or opening
//   for output makes every other open 9/065; lock mode 2 shares (0 counts as 2). In I-O mode every successful read (FH_READ_KEY, FH_READ_NEXT, also after a start) locks its
//   record until the next operation on the block: another I-O block's read, FH_REWRITE or FH_DELETE
//   of it answers 9/068. The record such a read returns is read under its lock, so a rewrite after
//   it never overwrites a change it did not see. Input reads never lock and never wait. Two blocks
//   of one process lock each other out like two processes; every lock dies with its holder. A
//   record lock costs two system calls (the old one's unlock, the new one's lock), none while no
//   other block or process can open the file (lock mode 1, or a hold with no other block open).
// - Every path is opened, replaced and removed through the door (platform/door), with its policy:
//   a link, a FIFO, socket, device or folder where a file is expected, and a file of more than one
//   name (a hard link) answer "37" at once, never followed, never opened, never waited for: at the
//   data name, and where SQLite keeps the log (FILE-wal), its index (FILE-shm) and its journal
//   (FILE-journal). A name that ends as those do is never a data file's: FH_OPEN_OUTPUT refuses it,
//   and no open takes such a file for a data file ("30").
// - Several users share a folder: new data files get 0666 less the umask. Whether an open works
//   depends only on the user's permission on the data file and its folder: opens that would change
//   a file (I-O, output, exclusive use) answer "37" when the user may not write it; a user who may
//   only read it reads it and leaves nothing beside it (store_connection.cc). A log, index or
//   journal beside a data file is used only when its owner could write the data file (root, its
//   owner, a member of its group where the group may write, anyone where others may); another
//   user's log with frames answers every open with "37" and is left as it is.
// - FH_OPEN_OUTPUT builds the new file in a folder of its own beside the old one
//   ("FX01.DAT.new/FX01.DAT"; where something stands at that name, a user's copy or another
//   user's folder, it stays and the build takes another name) and replaces the old one only at a
//   successful FH_CLOSE; until then, and after a failure, a crash or a kill, the old file and its
//   log are untouched. The new file gets the group and mode (at most rw) and, for root, the owner of
//   the file that stood at the name when the output was opened, or, for a file regenerated from
//   another (FileControlBlock::regeneratedFrom), those of that file; a group the process may not
//   give answers "37" at the open, and a name that meanwhile came to name another file fails the
//   close with "30" and is left as it is. Writes of an output open are one transaction, committed
//   at the close.
// - FH_READ_NEXT continues after the key it read last, on the key of the last start (or read by
//   key). It reads a few records ahead, and drops them as soon as anyone commits a change to the
//   file, so it never returns a record older than the last change committed before the call.
// - Opens check the stored record length, keys and format ("39"), and each key's unique index; a
//   file that is not a sound store answers 9/041 (9/043 when its store information is missing) and
//   is never changed. The data view reads a file without its indexes (so that a rebuild can).
//
//   FileControlBlock fcb = indexedFile("FX01.DAT", menuRecord, keyBlock);
//   fcb.FCBLockMode = 2;
//   EXTFH(FH_OPEN_INPUT, fcb);
//   if (!records::isOk(fcb.FCBStatus)) ...
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/control_block.h"
#include "platform/files/keydef.h"
#include "records/file_status.h"

namespace platform::files {

using records::FileStatus;

// Operation codes.
inline constexpr std::uint16_t FH_OPEN_INPUT = 0xFA00;
inline constexpr std::uint16_t FH_OPEN_OUTPUT = 0xFA01;
inline constexpr std::uint16_t FH_OPEN_I_O = 0xFA02;
inline constexpr std::uint16_t FH_CLOSE = 0xFA80;
inline constexpr std::uint16_t FH_WRITE = 0xFAF3;
inline constexpr std::uint16_t FH_REWRITE = 0xFAF4;
inline constexpr std::uint16_t FH_READ_NEXT = 0xFAF5;
inline constexpr std::uint16_t FH_READ_KEY = 0xFAF6;
inline constexpr std::uint16_t FH_DELETE = 0xFAF7;
inline constexpr std::uint16_t FH_START_EQUAL = 0xFAE9;
inline constexpr std::uint16_t FH_START_GREATER = 0xFAEA;
inline constexpr std::uint16_t FH_START_NOT_LESS = 0xFAEB;

void EXTFH(std::uint16_t operation, FileControlBlock& fcb);

// The attributes stored with the indexed file `name` (as resolveFileName gives it): its record
// length and keys, prime key first. Reads them as a shared input open would (the same statuses:
// "35", 9/065, 9/041, 9/043 ...); for tools that handle files they do not know beforehand.
struct StoredAttributes {
  std::uint16_t recordLength = 0;
  KeyDefs keys;
};
FileStatus readStoredAttributes(std::string_view name, StoredAttributes& out);

// Exclusive hold of a file by this process beyond its opens, for a program that reads a file and
// then replaces it and must keep others out in between. While held, the opens of other processes
// answer 9/065 as against lock mode 1, and this process's own control blocks open the file without
// taking or checking its file lock. When this process's output build replaces the file, the hold
// goes over to the new file. Holds are per name as resolveFileName gives it, nest, and die with the
// process.
// Returns "00"; "35" (nothing held) when the file does not exist; 9/065 when someone else has it;
// "37" for a link, something that is not a regular file, a file of several names, or a file the
// user may not write.
FileStatus holdFile(std::string_view name);
void releaseFile(std::string_view name);

// Batches of changes, for a program that changes many records of a file that nobody else can
// reach: open I-O with lock mode 1, or held by this process (holdFile). After beginBatch the
// block's FH_WRITE, FH_REWRITE and FH_DELETE are not committed one by one (a sync each) but in
// batches: commitBatch commits every change since the last commit with one sync, and the next
// change begins the next batch. FH_CLOSE commits the last batch (its status is the commit's), and
// so does releaseFile of a held file (a failure there is answered by the block's next commitBatch
// or FH_CLOSE); the block then changes record by record again. The rule: the changes of a batch are
// durable together once the commit that ends it answered "00"; a change of the batch that answers
// anything but "00", or a commit that fails, undoes the whole batch, every change since the last
// commit, and leaves every earlier batch as committed. The block's own reads see its changes at
// once, every other block and process only once they are committed (another block of this
// process that changes the file meanwhile waits, and gets 9/065 after some seconds). A block that
// is dropped without FH_CLOSE loses its batch. beginBatch answers "00"; "48" for a block that is
// not open I-O; 9/065 while another process could open the file. commitBatch answers "00" also
// when there is nothing to commit.
FileStatus beginBatch(FileControlBlock& fcb);
FileStatus commitBatch(FileControlBlock& fcb);

// Why the last call of this thread to EXTFH (or holdFile, beginBatch, commitBatch,
// readStoredAttributes) failed, as a German predicate for a line "<file> <reason>", where <file> is
// the data file the call named:
//   "ist ein Verweis", "ist keine gewöhnliche Datei", "hat mehr als einen Namen",
//   "ist nicht zugänglich (keine Berechtigung)", "liegt auf einem schreibgeschützten Datenträger",
//   "kann ihre Gruppe nicht behalten (der Benutzer gehört ihr nicht an)",
//   "kann nicht geschrieben werden (kein Platz mehr auf dem Datenträger)",
//   "ist von einem anderen Prozess gesperrt", "wurde inzwischen durch eine andere Datei ersetzt",
//   "ist nicht verwendbar: der Index ihres Protokolls FX01.DAT-shm ist keine gewöhnliche Datei",
//   "ist blockiert: das übrig gebliebene Protokoll FX01.DAT-wal des Benutzers root darf von Ihnen
//    nicht gelesen werden; ...", "ist kein gültiger Name einer Datensatzdatei: ..."
//   (errno_status.h has them all); for a lock status who holds what ("hat einen Satz, den gerade
//   ein anderes Programm zum Ändern gelesen hat", a reader who holds up the fold of the log at its
//   bound, a writers' lock file of another user).
// Empty where the status says all there is (a missing record, the end of a file) or the call worked.
std::string statusReason();

// The same, asked right after a call on `name` that answered `status`, and when the handler noted
// nothing, what the status says for sure (9/065: "ist von einem anderen Prozess gesperrt") or what
// stands at the name where the handler refuses it for that (a link, something other than a regular
// file, a file of several names); "" when none says more.
std::string statusReason(FileStatus status, std::string_view name);

// The status for a line with that reason: "Status 37: ist ein Verweis", "Status 23".
std::string statusWithReason(FileStatus status, std::string_view reason);
// The same with the reason asked as statusReason(status, name) does, right after the call.
std::string statusText(FileStatus status, std::string_view name = {});

}  // namespace platform::files
