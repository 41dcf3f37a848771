// Why: the one answer of the door to "why did that not work", for every open, create, replace, lock
// and remove of a path. Callers turn it into their own status (the record-file handler's "35",
// "37", "30", 9/065) and into a German reason for their lines; the reason texts are said once here.
//
//   door::Opened f;
//   if (door::Why w = door::openFile(path, door::Access::Read, f); w != door::Why::None)
//     std::fprintf(stderr, "%s %s\n", path.c_str(), door::reasonText(w).c_str());  // "FX01.DAT ist ein Verweis"
//
// The door also notes the last refusal of the calling thread (lastWhy), so that a layer that hands
// on only a status can still say why afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace platform::door {

enum class Why : std::uint8_t {
  None,          // it worked
  Missing,       // nothing has the name (or a folder on the way is missing)
  Link,          // a symbolic link has the name: never followed, not even by root
  NotAFile,      // a folder, FIFO, socket or device stands where a regular file is expected
  SeveralNames,  // a file with more than one name (a hard link): refused like a link
  NoPermission,  // the user may not open, write or change it so
  ReadOnly,      // the file system is mounted read-only
  GroupNotKept,  // the new file cannot be given the old file's group: the user is not a member
  NoSpace,       // the disk or the user's quota is full
  Locked,        // another process holds a lock that this one needs
  Taken,         // something that is not ours has the name (create only where nothing stands)
  Changed,       // the name came to name another file than the one opened (someone swapped it)
  Failed,        // any other failure of the system (errno() says which)
};

// The Why of a failed system call's errno, as the door's opens see it (they never follow a link,
// so ELOOP means that the name is one).
Why whyOfErrno(int err);

// A predicate in German for a line "<name> <reason>": "ist ein Verweis", "hat mehr als einen
// Namen", "ist nicht zugänglich (keine Berechtigung)". `err` details Failed.
std::string reasonText(Why why, int err = 0);

// The last refusal that a door call of this thread answered, with its errno (0 when none). Set by
// every call that answers something other than Why::None; never cleared by a success, so a caller
// clears it (clearLastWhy) before the operation whose reason it wants.
Why lastWhy();
int lastErrno();
void clearLastWhy();
// Notes a refusal (the door's own calls do; so may a layer above that refuses on the door's behalf).
Why noteWhy(Why why, int err = 0);
// Notes a refusal with a predicate of the caller's own, for a layer above that knows more than the
// Why says (whose leftover blocks a file, say); it stands until the next note or clear.
Why noteWhy(Why why, std::string predicate);
// The last refusal as a predicate: the one noted with it, else reasonText(lastWhy(), lastErrno());
// empty when there is none.
std::string lastReason();

}  // namespace platform::door
