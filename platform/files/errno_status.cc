/*
 * Keeps, for each thread, the last refusal and lock reason of a handler call, and maps the door's
 * reasons to file statuses. It also turns the noted refusal into a German predicate. refuse()
 * notes a refusal and answers its status, and refusalReason() reads the note only while the flag
 * that refuse() sets still stands. clearReasons(), at the start of each call, drops the door's
 * last reason, the note and the lock reason together.
 */
#include "platform/files/errno_status.h"

#include <sys/stat.h>

#include <string_view>

#include "platform/door/build_folder.h"
#include "platform/door/open.h"

namespace platform::files {

namespace {

// What refuse() noted: the cause picks the wording in refusalReason, why and err give the door's
// text, and about and name the file shown.
struct Refusal {
  Cause cause = Cause::Door;
  door::Why why = door::Why::None;
  int err = 0;
  Subject about = Subject::DataFile;
  std::string name;
  std::string owner;  // of the file concerned, for a log of another user
};
// Every call of the handler clears the note: a flag of its own, so that this costs next to nothing.
thread_local bool tNoted = false;
// Assigned only together with tNoted = true; clearing resets just the flag, so an old value stays
// but is not read while tNoted is false.
thread_local Refusal tRefusal;  // what was noted, while tNoted
thread_local std::string tLockReason;

// "ihr Protokoll FX01.DAT-wal": the file concerned, as the data file's.
std::string whose(Subject about, const std::string& name) {
  switch (about) {
    case Subject::DataFile: break;
    case Subject::Log: return "ihr Protokoll " + door::baseOf(name);
    case Subject::LogIndex: return "der Index ihres Protokolls " + door::baseOf(name);
    case Subject::Journal: return "ihr Journal " + door::baseOf(name);
    case Subject::Folder: return "ihr Ordner " + name;
    case Subject::Source: return "die Datei " + door::baseOf(name) + ", aus der sie neu aufgebaut wird,";
  }
  return door::baseOf(name);
}

// NoSpace, Taken, Changed and Failed break out of the switch to the I/O error after it.
FileStatus statusOf(door::Why why) {
  using door::Why;
  switch (why) {
    case Why::None: return records::kStatusOk;
    case Why::Missing: return records::kStatusFileMissing;
    case Why::Link:
    case Why::NotAFile:
    case Why::SeveralNames:
    case Why::NoPermission:
    case Why::ReadOnly:
    case Why::GroupNotKept: return records::kStatusNoPermission;
    case Why::Locked: return records::kStatusFileLocked;
    case Why::NoSpace:
    case Why::Taken:
    case Why::Changed:
    case Why::Failed: break;
  }
  return records::kStatusIoError;
}

}  // namespace

FileStatus refuse(door::Why why, Subject about, const std::string& name, int err) {
  if (why == door::Why::None) return records::kStatusOk;
  // With no err given, the door's last errno is taken only when the door's last reason is this
  // same one, so an errno left by an unrelated earlier refusal is not shown; otherwise it is 0.
  tRefusal = {Cause::Door, why, err ? err : (door::lastWhy() == why ? door::lastErrno() : 0), about, name};
  tNoted = true;
  return statusOf(why);
}

FileStatus refuse(Cause cause, FileStatus status, Subject about, const std::string& name) {
  struct stat st {};
  // The owner is looked up only for a nonempty name the door can look at; otherwise it stays
  // empty, and the ForeignLog and OthersLog wording shows no user name.
  std::string owner = !name.empty() && door::lookAt(name, st) == door::Why::None ? door::userName(st.st_uid) : "";
  tRefusal = {cause, door::Why::Failed, 0, about, name, std::move(owner)};
  tNoted = true;
  return status;
}

bool refusalNoted() { return tNoted; }
void clearRefusal() { tNoted = false; }

void noteLockReason(std::string reason) { tLockReason = std::move(reason); }
const std::string& lockReason() { return tLockReason; }
void clearLockReason() { tLockReason.clear(); }

void clearReasons() {
  door::clearLastWhy();
  clearRefusal();
  clearLockReason();
}

std::string refusalReason() {
  if (!tNoted) return {};
  const Refusal& r = tRefusal;
  switch (r.cause) {
    case Cause::Door:
      if (r.about == Subject::DataFile && r.why == door::Why::Missing) return {};  // "35" says it all
      if (r.about == Subject::DataFile) return door::reasonText(r.why, r.err);
      // For a file beside the data file: Subject::Log with ".../FX01.DAT-wal" gives "ist nicht
      // verwendbar: ihr Protokoll FX01.DAT-wal " followed by the door's reason.
      return "ist nicht verwendbar: " + whose(r.about, r.name) + " " + door::reasonText(r.why, r.err);
    case Cause::ForeignLog:
      return "ist blockiert: daneben liegt das Protokoll " + door::baseOf(r.name) + " des Benutzers " + r.owner +
             ", der die Datei nicht schreiben darf; es wird nie eingearbeitet, erst nach seinem Entfernen ist die "
             "Datei wieder zugänglich";
    case Cause::OthersLog:
      return "ist blockiert: das übrig gebliebene Protokoll " + door::baseOf(r.name) + " des Benutzers " + r.owner +
             " darf von Ihnen nicht gelesen werden; es wird eingearbeitet, sobald " + r.owner +
             " die Datei wieder öffnet";
    case Cause::ReservedName:
      return "ist kein gültiger Name einer Datensatzdatei: Namen auf -journal, -wal, -shm und -lock gehören den "
             "Dateien, die neben einer Datensatzdatei liegen";
  }
  return {};
}

// The name must be longer than the suffix: "FX01.DAT-wal" (12 characters) ends in "-wal" and is
// reserved, while a name that is only "-wal" is not.
bool reservedName(const std::string& name) {
  auto endsWith = [&](std::string_view suffix) {
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  for (const char* suffix : door::kCompanionSuffixes)
    if (endsWith(suffix)) return true;
  return false;
}

}  // namespace platform::files
