#include "platform/files/build_place.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <vector>

#include "platform/files/errno_status.h"
#include "platform/files/fault_hooks.h"
#include "platform/files/file_names.h"
#include "platform/files/lock_file.h"

namespace platform::files {

using records::kStatusFileLocked, records::kStatusIoError, records::kStatusNoPermission, records::kStatusOk;

namespace {

// Whether `name` is one of the names that builds of the data file `base` use for their folder.
bool isBuildFolderName(const std::string& name, const std::string& base) {
  if (name == base + ".new") return true;
  std::string prefix = base + ".new-";  // mkdtemp's six characters follow
  return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0;
}

// Removes the build folder `name` in the folder `parentFd` when a killed build of this user (or
// of anyone, run as root) left it: the files in it, then the folder. A folder that a live build
// locks, or that is not a folder, is left alone.
bool removeStaleBuild(int parentFd, const std::string& name) {
  int dfd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) return false;
  struct stat st {};
  if (::fstat(dfd, &st) != 0 || (st.st_uid != ::geteuid() && ::geteuid() != 0) ||
      ::flock(dfd, LOCK_EX | LOCK_NB) != 0) {
    ::close(dfd);
    return false;
  }
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return false;
  }
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") ::unlinkat(::dirfd(d), n.c_str(), 0);  // files and links only
  }
  bool removed = ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
  ::closedir(d);  // the lock goes with it, after the folder
  return removed;
}

// Whether the folder `path` is locked by a live build.
bool liveBuild(const std::string& path) {
  int dfd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) return false;
  bool live = ::flock(dfd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(dfd);
  return live;
}

}  // namespace

std::size_t removeLeftoverBuilds(const std::string& dataPath) {
  std::string base = baseOf(dataPath);
  if (base.empty()) return 0;
  int parent = ::open(folderOf(dataPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return 0;
  DIR* d = ::fdopendir(parent);
  if (!d) {
    ::close(parent);
    return 0;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (isBuildFolderName(e->d_name, base)) names.emplace_back(e->d_name);
  std::size_t removed = 0;
  for (const auto& n : names) removed += removeStaleBuild(::dirfd(d), n);
  ::closedir(d);
  return removed;
}

FileStatus BuildPlace::make(const std::string& dataPath, const struct stat* old, int* fd) {
  discard();
  data_ = dataPath;
  base_ = baseOf(dataPath);
  hadOld_ = old != nullptr;
  if (old) old_ = *old;
  removeLeftoverBuilds(dataPath);
  folder_ = dataPath + ".new";
  // What still stands at the folder's name is a live build (of a file that did not exist, which
  // no file lock guards), another user's leftover, or not a folder; a fresh name is used for the
  // latter two.
  if (::mkdir(folder_.c_str(), 0700) != 0) {
    if (errno != EEXIST) return statusFromErrno(errno);
    struct stat st {};
    if (::lstat(folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && liveBuild(folder_)) return kStatusFileLocked;
    bool cleared = ::lstat(folder_.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(folder_.c_str()) == 0;
    if (!cleared || ::mkdir(folder_.c_str(), 0700) != 0) {
      std::string tmpl = dataPath + ".new-XXXXXX";
      if (!::mkdtemp(tmpl.data())) return statusFromErrno(errno);
      folder_ = tmpl;
    }
  }
  dirFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat dir {};
  if (dirFd_ < 0 || ::fstat(dirFd_, &dir) != 0 || dir.st_uid != ::geteuid() || (dir.st_mode & 077) != 0) {
    if (dirFd_ >= 0) ::close(dirFd_);
    dirFd_ = -1;  // someone put his own folder in place of ours: leave it
    folder_.clear();
    return kStatusIoError;
  }
  if (::flock(dirFd_, LOCK_EX | LOCK_NB) != 0) {  // another build took it first
    ::close(dirFd_);
    dirFd_ = -1;
    folder_.clear();
    return kStatusFileLocked;
  }
  file_ = folder_ + "/" + base_;
  int f = ::openat(dirFd_, base_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (f < 0) return statusFromErrno(errno);
  struct stat st {};
  ::fstat(f, &st);
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  if (fd)
    *fd = f;
  else
    ::close(f);
  return kStatusOk;
}

FileStatus openToReplace(LockFile& lock, const std::string& name, const std::string& path) {
  if (FileStatus s = checkReplaceable(name); s != kStatusOk) return s;
  FileStatus opened = lock.open(path, true);
  if (opened != kStatusOk && opened != records::kStatusFileMissing) return opened;
  if (lock.isOpen() && !lock.regular()) return kStatusIoError;
  // Under a hold the file must be the one held, whose records the program read.
  if (lock.isOpen() ? heldAsAnotherFile(name, lock.identity()) : heldAsAnotherFile(name, {})) return kStatusIoError;
  return lock.lockFile(true);
}

FileStatus checkReplaceable(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return kStatusNoPermission;  // never written through
    if (!S_ISREG(st.st_mode)) return kStatusIoError;  // a folder, a device ...
    if (::euidaccess(path.c_str(), W_OK) != 0) return statusFromErrno(errno);
  } else if (errno != ENOENT) {
    return statusFromErrno(errno);
  }
  std::string folder = folderOf(path);
  if (::euidaccess(folder.c_str(), W_OK) != 0) return errno == ENOENT ? kStatusIoError : statusFromErrno(errno);
  return kStatusOk;
}

bool BuildPlace::namesBuiltFile() const {
  struct stat st {}, byName {};
  return dirFd_ >= 0 && ::fstatat(dirFd_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dev_ &&
         st.st_ino == ino_ && ::lstat(file_.c_str(), &byName) == 0 && byName.st_dev == dev_ && byName.st_ino == ino_;
}

bool BuildPlace::oldStillNamed() const {
  struct stat now {};
  if (::lstat(data_.c_str(), &now) != 0) return !hadOld_ && errno == ENOENT;
  return hadOld_ && now.st_dev == old_.st_dev && now.st_ino == old_.st_ino;
}

FileStatus BuildPlace::replace(const std::function<FileStatus()>& beforeRename) {
  if (dirFd_ < 0) return kStatusIoError;
  // Opened for writing while it still may be, so that a hold of this process can move to it.
  int fd = ::openat(dirFd_, base_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  bool forWriting = fd >= 0;
  if (fd < 0) fd = ::openat(dirFd_, base_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kStatusIoError;
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};
  struct stat built {};
  if (::fstat(fd, &built) != 0 || !S_ISREG(built.st_mode) || built.st_nlink != 1 || built.st_dev != dev_ ||
      built.st_ino != ino_)
    return kStatusIoError;
  if (hadOld_) {
    // Group, mode and (as root) owner of the file that stood at the name at the open; a group this
    // process is not in cannot be given, and the file would lock its other users out: keep the old
    // file then.
    bool root = ::geteuid() == 0;
    if ((root && built.st_uid != old_.st_uid) || built.st_gid != old_.st_gid) {
      if (::fchown(fd, root ? old_.st_uid : static_cast<uid_t>(-1), old_.st_gid) != 0) return kStatusNoPermission;
    }
    if (::fchmod(fd, old_.st_mode & 0666) != 0) return kStatusNoPermission;
  }
  if (::fsync(fd) != 0) return kStatusIoError;
  if (!oldStillNamed()) return kStatusIoError;  // someone put another file there: not ours to replace
  if (beforeRename) {
    if (FileStatus s = beforeRename(); s != kStatusOk) return s;
  }
  testing::runBeforeReplace(file_);
  struct stat now {};
  if (::fstatat(dirFd_, base_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != dev_ || now.st_ino != ino_)
    return kStatusIoError;  // not the file that was built
  if (testing::stepFails(testing::Step::Rename)) return kStatusIoError;
  if (!oldStillNamed()) return kStatusIoError;
  bool holdMoves = hadOld_ && forWriting && prepareHoldMove(old_, fd);
  FileStatus st = kStatusOk;
  if (hadOld_) {
    // Exchanged in one step, then the file that came out must be the one that stood there; else
    // it goes back.
    if (::renameat2(dirFd_, base_.c_str(), AT_FDCWD, data_.c_str(), RENAME_EXCHANGE) == 0) {
      struct stat out {};
      if (::fstatat(dirFd_, base_.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 || out.st_dev != old_.st_dev ||
          out.st_ino != old_.st_ino) {
        ::renameat2(dirFd_, base_.c_str(), AT_FDCWD, data_.c_str(), RENAME_EXCHANGE);
        st = kStatusIoError;
      }
    } else if (errno == EINVAL || errno == ENOSYS) {  // a file system without the exchange
      if (::renameat(dirFd_, base_.c_str(), AT_FDCWD, data_.c_str()) != 0) st = statusFromErrno(errno);
    } else {
      st = statusFromErrno(errno);
    }
  } else {
    if (::renameat2(dirFd_, base_.c_str(), AT_FDCWD, data_.c_str(), RENAME_NOREPLACE) == 0) {
    } else if (errno == EEXIST) {
      st = kStatusIoError;  // something took the name meanwhile
    } else if (errno == EINVAL || errno == ENOSYS) {
      if (::renameat(dirFd_, base_.c_str(), AT_FDCWD, data_.c_str()) != 0) st = statusFromErrno(errno);
    } else {
      st = statusFromErrno(errno);
    }
  }
  if (holdMoves) {
    finishHoldMove(old_, fd, st == kStatusOk);
    closer.fd = -1;
  }
  if (st != kStatusOk) return st;
  bool synced = fsyncPath(folderOf(data_));
  discard();
  return synced ? kStatusOk : kStatusIoError;
}

void BuildPlace::discard() {
  if (dirFd_ < 0) return;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlinkat(dirFd_, (base_ + suffix).c_str(), 0);
  ::close(dirFd_);
  dirFd_ = -1;
  ::rmdir(folder_.c_str());
  folder_.clear();
}

bool fsyncPath(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace platform::files
