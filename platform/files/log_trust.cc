#include "platform/files/log_trust.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/door/open.h"
#include "platform/files/errno_status.h"

namespace platform::files::indexed {

namespace {

// Whether `user` is a member of `group`, by the system's user and group database; a user it does
// not know (a bare number) counts as a member when the file he made has that group, since he could
// give his file only a group of his own (or it took the group of a folder he may write in).
bool memberOf(uid_t user, gid_t group, gid_t fileGroup) {
  std::optional<door::KnownUser> known = door::knownUser(user);
  if (!known) return fileGroup == group;
  if (known->group == group) return true;
  std::vector<gid_t> groups(64);
  int n = static_cast<int>(groups.size());
  while (::getgrouplist(known->name.c_str(), known->group, groups.data(), &n) < 0) {
    if (n <= static_cast<int>(groups.size())) return false;
    groups.resize(static_cast<std::size_t>(n));
  }
  return std::find(groups.begin(), groups.begin() + n, group) != groups.begin() + n;
}

// SQLite's own open, and whether an open on this thread was refused by trustedOpen.
using OpenCall = int (*)(const char*, int, int);
OpenCall gSystemOpen = nullptr;
thread_local bool tRefused = false;

bool endsWith(const char* name, std::size_t len, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  return len >= n && std::memcmp(name + len - n, suffix, n) == 0;
}

// Fails SQLite's open for the reason `why` of the file `path` (`about` the data file's): noted for
// statusReason, and "37" for the open that SQLite was asked for.
int refuseOpen(door::Why why, Subject about, const std::string& path) {
  refuse(why, about, path);
  tRefused = true;
  errno = EACCES;
  return -1;
}

// The open of SQLite's unix VFS, through the door: never through a link, never waiting, a regular
// file of one name (so a FIFO, socket, device or folder where SQLite expects the data file, its
// log, index or journal answers at once). A log ("-wal"), index ("-shm") or rollback journal
// ("-journal", which SQLite would play back into the file before it even looks for a log) is kept
// only when trustedBeside says so of it; a log or index that this user made gets the data file's
// group and mode (at most rw), so that every writer of the file can use it. Root's need nothing:
// SQLite gives them the data file's owner and group.
int trustedOpen(const char* name, int flags, int mode) {
  std::size_t len = std::strlen(name);
  Subject about = endsWith(name, len, "-wal")       ? Subject::Log
                  : endsWith(name, len, "-shm")     ? Subject::LogIndex
                  : endsWith(name, len, "-journal") ? Subject::Journal
                                                    : Subject::DataFile;
  const std::string path(name, len);
  if (about == Subject::DataFile && !(flags & O_CREAT)) {
    // SQLite opens the folder of a journal to sync it.
    struct stat st {};
    if (door::lookAt(path, st) == door::Why::None && S_ISDIR(st.st_mode)) return gSystemOpen(name, flags, mode);
  }
  door::Opened f;
  door::Access access = (flags & O_ACCMODE) == O_RDONLY ? door::Access::Read : door::Access::ReadWrite;
  door::Why w;
  if ((flags & O_CREAT) && (flags & O_EXCL))
    w = door::createFileAt(AT_FDCWD, path, static_cast<mode_t>(mode), f);
  else if (flags & O_CREAT)
    w = door::openOrCreateFile(path, access, static_cast<mode_t>(mode), f);
  else
    w = door::openFile(path, access, f);
  switch (w) {
    case door::Why::None: break;
    case door::Why::Link:
    case door::Why::NotAFile:
    case door::Why::SeveralNames: return refuseOpen(w, about, path);
    default: errno = door::lastErrno() ? door::lastErrno() : EACCES; return -1;  // SQLite's own answer
  }
  if (about == Subject::DataFile) return f.fd.release();
  std::string dataPath(name, len - (about == Subject::Journal ? 8 : 4));
  struct stat data {};
  if (door::lookAt(dataPath, data) != door::Why::None || !S_ISREG(data.st_mode) || !trustedBeside(f.st, data, dataPath)) {
    // SQLite holds no lock on a file it has not opened yet: the descriptor closes with `f`.
    refuse(Cause::ForeignLog, records::kStatusNoPermission, about, path);
    tRefused = true;
    errno = EACCES;
    return -1;
  }
  bool own = f.writable && about != Subject::Journal && f.st.st_uid == ::geteuid() && ::geteuid() != 0;
  if (own && f.st.st_gid != data.st_gid) (void)!::fchown(f.fd.get(), static_cast<uid_t>(-1), data.st_gid);
  if (own && (f.st.st_mode & 07777) != (data.st_mode & 0666)) (void)!::fchmod(f.fd.get(), data.st_mode & 0666);
  return f.fd.release();
}

}  // namespace

bool trustedBeside(const struct stat& f, const struct stat& data, const std::string& dataPath) {
  if (!S_ISREG(f.st_mode) || f.st_nlink != 1) return false;
  if (f.st_uid == 0 || f.st_uid == data.st_uid || (data.st_mode & S_IWOTH)) return true;
  if (f.st_uid == ::geteuid() && ::euidaccess(dataPath.c_str(), W_OK) == 0) return true;
  return (data.st_mode & S_IWGRP) && memberOf(f.st_uid, data.st_gid, f.st_gid);
}

bool checkLogOpens() {
  static bool installed = [] {
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall || !vfs->xSetSystemCall) return false;
    gSystemOpen = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
    return gSystemOpen &&
           vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&trustedOpen)) == SQLITE_OK;
  }();
  return installed;
}

void clearLogRefusal() { tRefused = false; }
bool logRefused() { return tRefused; }

}  // namespace platform::files::indexed
