/*
 * Turns a failed call's errno into a Why, renders each Why as a German predicate, and keeps the
 * calling thread's last refusal. noteWhy records refusals and passes them through unchanged, so
 * callers write `return noteWhy(...)`; lastWhy and lastErrno read the record back until
 * clearLastWhy resets it.
 */
#include "platform/door/why.h"

#include <errno.h>

#include "platform/door/system_error.h"

namespace platform::door {

namespace {
// thread_local, so a refusal noted on one thread never shows up in another thread's lastWhy.
thread_local Why tLast = Why::None;
thread_local int tLastErrno = 0;
}  // namespace

Why whyOfErrno(int err) {
  switch (err) {
    // Zero maps to None; any errno not listed below falls to Failed.
    case 0: return Why::None;
    case ENOENT:
    case ENOTDIR: return Why::Missing;
    case ELOOP: return Why::Link;
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case ETXTBSY: return Why::NotAFile;
    case EACCES:
    case EPERM: return Why::NoPermission;
    case EROFS: return Why::ReadOnly;
    case ENOSPC:
    case EDQUOT: return Why::NoSpace;
    case EEXIST: return Why::Taken;
    case EAGAIN:
    case EBUSY: return Why::Locked;
    default: return Why::Failed;
  }
}

std::string reasonText(Why why, int err) {
  switch (why) {
    case Why::None: return "ist in Ordnung";
    case Why::Missing: return "ist nicht vorhanden";
    case Why::Link: return "ist ein Verweis";
    case Why::NotAFile: return "ist keine gewöhnliche Datei";
    case Why::SeveralNames: return "hat mehr als einen Namen";
    case Why::NoPermission: return "ist nicht zugänglich (keine Berechtigung)";
    case Why::ReadOnly: return "liegt auf einem schreibgeschützten Datenträger";
    case Why::GroupNotKept: return "kann ihre Gruppe nicht behalten (der Benutzer gehört ihr nicht an)";
    case Why::NoSpace: return "kann nicht geschrieben werden (" + systemErrorText(err ? err : ENOSPC) + ")";
    case Why::Locked: return "ist von einem anderen Prozess gesperrt";
    case Why::Taken: return "ist schon vergeben";
    case Why::Changed: return "wurde inzwischen durch eine andere Datei ersetzt";
    case Why::Failed: break;
  }
  // With err 0 the text uses EIO, so Failed gives "kann nicht bearbeitet werden
  // (Ein-/Ausgabefehler)" rather than "Systemfehler 0".
  return "kann nicht bearbeitet werden (" + systemErrorText(err ? err : EIO) + ")";
}

Why lastWhy() { return tLast; }
int lastErrno() { return tLastErrno; }
void clearLastWhy() {
  tLast = Why::None;
  tLastErrno = 0;
}

Why noteWhy(Why why, int err) {
  // None is never recorded, so a success leaves the previous refusal standing.
  if (why != Why::None) {
    tLast = why;
    tLastErrno = err;
  }
  return why;
}

}  // namespace platform::door
