#include "platform/files/errno_status.h"

#include <string_view>

namespace platform::files {

namespace {

struct Refusal {
  Cause cause = Cause::Door;
  door::Why why = door::Why::None;
  int err = 0;
  Subject about = Subject::DataFile;
  std::string name;
};
// Every call of the handler clears the note: a flag of its own, so that this costs next to nothing.
thread_local bool tNoted = false;
thread_local Refusal tRefusal;  // what was noted, while tNoted

std::string lastPart(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// "ihr Protokoll FX01.DAT-wal": the file concerned, as the data file's.
std::string whose(Subject about, const std::string& name) {
  switch (about) {
    case Subject::DataFile: break;
    case Subject::Log: return "ihr Protokoll " + lastPart(name);
    case Subject::LogIndex: return "der Index ihres Protokolls " + lastPart(name);
    case Subject::Journal: return "ihr Journal " + lastPart(name);
    case Subject::Folder: return "ihr Ordner " + name;
    case Subject::Source: return "die Datei " + lastPart(name) + ", aus der sie neu aufgebaut wird,";
  }
  return lastPart(name);
}

}  // namespace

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

FileStatus refuse(door::Why why, Subject about, const std::string& name, int err) {
  if (why == door::Why::None) return records::kStatusOk;
  tRefusal = {Cause::Door, why, err ? err : (door::lastWhy() == why ? door::lastErrno() : 0), about, name};
  tNoted = true;
  return statusOf(why);
}

FileStatus refuse(Cause cause, FileStatus status, Subject about, const std::string& name) {
  tRefusal = {cause, door::Why::Failed, 0, about, name};
  tNoted = true;
  return status;
}

bool refusalNoted() { return tNoted; }
void clearRefusal() { tNoted = false; }

std::string refusalReason() {
  if (!tNoted) return {};
  const Refusal& r = tRefusal;
  switch (r.cause) {
    case Cause::Door:
      if (r.about == Subject::DataFile) return door::reasonText(r.why, r.err);
      return "ist nicht verwendbar: " + whose(r.about, r.name) + " " + door::reasonText(r.why, r.err);
    case Cause::ForeignLog:
      return "ist nicht verwendbar: " + whose(r.about, r.name) +
             " stammt von einem Benutzer, der die Datei nicht schreiben darf; es bleibt unverändert";
    case Cause::OthersLog:
      return "ist nicht verwendbar: " + whose(r.about, r.name) +
             " hält Sätze eines anderen Benutzers, die dieser Benutzer weder lesen noch übernehmen darf";
    case Cause::ReservedName:
      return "ist kein gültiger Name einer Datensatzdatei: Namen auf -wal, -shm und -journal gehören den "
             "Dateien, die neben einer Datensatzdatei liegen";
  }
  return {};
}

bool reservedName(const std::string& name) {
  auto endsWith = [&](std::string_view suffix) {
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return endsWith("-wal") || endsWith("-shm") || endsWith("-journal");
}

}  // namespace platform::files
