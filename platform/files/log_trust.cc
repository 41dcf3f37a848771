#include "platform/files/log_trust.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::files::indexed {

namespace {

// Whether `user` is a member of `group`, by the system's user and group database; a user it does
// not know (a bare number) counts as a member when the file he made has that group, since he could
// give his file only a group of his own (or it took the group of a folder he may write in).
bool memberOf(uid_t user, gid_t group, gid_t fileGroup) {
  struct passwd pw {}, *found = nullptr;
  std::vector<char> buf(4096);
  while (::getpwuid_r(user, &pw, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  if (!found) return fileGroup == group;
  if (pw.pw_gid == group) return true;
  std::vector<gid_t> groups(64);
  int n = static_cast<int>(groups.size());
  while (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) < 0) {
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

// The open of SQLite's unix VFS: a log ("-wal"), index ("-shm") or rollback journal ("-journal",
// which SQLite would play back into the file before it even looks for a log) is opened without
// following a link and kept only when trustedBeside says so of it; else the open fails (EACCES).
int trustedOpen(const char* name, int flags, int mode) {
  std::size_t len = std::strlen(name);
  std::size_t suffix = endsWith(name, len, "-wal") || endsWith(name, len, "-shm") ? 4
                       : endsWith(name, len, "-journal")                            ? 8
                                                                                    : 0;
  if (suffix == 0) return gSystemOpen(name, flags, mode);
  int fd = gSystemOpen(name, flags | O_NOFOLLOW, mode);
  if (fd < 0) return fd;
  std::string dataPath(name, len - suffix);
  struct stat st {}, data {};
  if (::fstat(fd, &st) == 0 && ::lstat(dataPath.c_str(), &data) == 0 && S_ISREG(data.st_mode) &&
      trustedBeside(st, data, dataPath))
    return fd;
  ::close(fd);  // SQLite holds no lock on a file it has not opened yet
  tRefused = true;
  errno = EACCES;
  return -1;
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
