// Opening paths: the door's policy, written once. Every open of the system goes through here.
// - A link at the name is never followed, not even by root (Why::Link); a folder on the way to it
//   may be reached through a link.
// - An open never blocks: a FIFO, socket, device or folder where a file is expected answers at once
//   (Why::NotAFile), without being opened for reading or writing at all.
// - A file with more than one name is refused like a link (Why::SeveralNames), unless the caller
//   only reads a file whose other names cannot matter (OneName::NotNeeded).
// - Descriptors are close-on-exec and come as door::Fd.
//
//   door::Opened f;
//   if (door::Why w = door::openFile("FX01.DAT", door::Access::ReadWriteElseRead, f); w != door::Why::None) ...
//   ... f.fd.get(), f.st (the file as opened), f.writable ...
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/door/fd.h"
#include "platform/door/why.h"

namespace platform::door {

enum class Access {
  Read,               // read only
  ReadWrite,          // read and write; Why::NoPermission where the user may not write
  ReadWriteElseRead,  // read and write where the user may, else read only
};

enum class OneName { Needed, NotNeeded };

struct Opened {
  Fd fd;
  struct stat st {};  // the file as the descriptor found it
  bool writable = false;
};

// Opens the regular file `path` (relative to `dirFd` in the At form, AT_FDCWD for the current
// folder). Nothing is opened for reading or writing before the name is known to be a regular file.
Why openFile(const std::string& path, Access access, Opened& out, OneName oneName = OneName::Needed);
Why openFileAt(int dirFd, const std::string& name, Access access, Opened& out, OneName oneName = OneName::Needed);

// Creates the regular file `name` in `dirFd` where nothing has the name (Why::Taken else), opened
// for reading and writing, with `mode` less the umask.
Why createFileAt(int dirFd, const std::string& name, mode_t mode, Opened& out);
// Opens the regular file `path`, or creates it with `mode` (less the umask) where nothing has the
// name: for files that are only appended to or locked, never replaced.
Why openOrCreateFile(const std::string& path, Access access, mode_t mode, Opened& out);

// An unnamed file in the folder `folder`, for reading and writing, mode 0600: it disappears with
// its last descriptor, so nothing is ever left behind (sort work files).
Why makeUnnamedFile(const std::string& folder, Fd& out);

// Opens the folder `path` for use with the At forms; a link on the way, or at the name, is
// followed (a data folder may be reached through a link). `st` gets the folder as opened.
Why openFolder(const std::string& path, Fd& out, struct stat* st = nullptr);
// Makes the folder `path` with `mode` (less the umask); "None" also when it exists as a folder.
// With `made`, tells whether this call made it.
Why makeFolder(const std::string& path, mode_t mode, bool* made = nullptr);
// Makes the folder and the folders on the way to it, each with `mode` less the umask. With `made`,
// appends each folder this call made, the outermost first, as it found it then.
struct MadeFolder {
  std::string path;
  struct stat st {};
};
Why makeFolders(const std::string& path, mode_t mode, std::vector<MadeFolder>* made = nullptr);
// Removes the folder `made` (one that this process made) where it is still that folder and empty.
Why removeMadeFolder(const MadeFolder& made);

// What stands at `path`, without following a link at it (lstat): Why::Missing when nothing does.
Why lookAt(const std::string& path, struct stat& st);
Why lookAtAt(int dirFd, const std::string& name, struct stat& st);
// Why an open would refuse what stands at `path` for what it is: Why::Link, Why::NotAFile,
// Why::SeveralNames; Why::Missing where nothing stands; Why::None for a regular file of one name.
// Not noted (lastWhy): a look refuses nothing.
Why refusalAt(const std::string& path);
// The same for what a look found as `st` (lookAt): Why::Link, Why::NotAFile, Why::SeveralNames
// (only where `oneName` is needed), else Why::None. Not noted.
Why refusalOf(const struct stat& st, OneName oneName = OneName::Needed);

// Removes the name `path` while it still names the file `seen` (what the caller looked at, or
// opened through the door, and has reason to remove: a log it took over or folded in); a name that
// came to name another file meanwhile stays (Why::Changed), so does anything but a regular file
// (Why::NotAFile). Nothing standing there is fine.
Why removeFile(const std::string& path, const struct stat& seen);

// Whether two stat results describe the same file.
inline bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether this process may give a file of its own the group `gid` (root, or a member of it).
bool mayGiveGroup(gid_t gid);

// A user as the system's user database knows him: his login name and his own group; nullopt for a
// user it does not know (a bare number).
struct KnownUser {
  std::string name;
  gid_t group = 0;
};
std::optional<KnownUser> knownUser(uid_t uid);

// The login name of `uid` and the name of the group `gid`, for lines that name them; the number
// where the system knows no name.
std::string userName(uid_t uid);
std::string groupName(gid_t gid);

// fsync of the folder that holds `path`, and of a folder by descriptor: a rename or create is
// durable only then.
bool syncFolderOf(const std::string& path);
bool syncFolder(int dirFd);

// The folder of `path` ("." for a bare name, "/" at the root) and its last part.
std::string folderOf(const std::string& path);
std::string baseOf(const std::string& path);

}  // namespace platform::door
