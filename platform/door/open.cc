#include "platform/door/open.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace platform::door {

namespace {

constexpr int kNever = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;  // never through a link, never wait

// The descriptor without O_NONBLOCK, now that it is known to be a regular file (where the flag
// means nothing but to the file locks of some file systems).
void blockingAgain(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

Why openAs(int dirFd, const std::string& name, int flags, Opened& out, OneName oneName, const struct stat& seen) {
  Fd fd(::openat(dirFd, name.c_str(), flags | kNever));
  if (!fd) return whyOfErrno(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Why::Failed;
  if (!sameFile(st, seen)) return Why::Changed;  // swapped between the look and the open
  if (Why w = refusalOf(st, oneName); w != Why::None) return w;
  blockingAgain(fd.get());
  out.fd = std::move(fd);
  out.st = st;
  return Why::None;
}

}  // namespace

Why openFileAt(int dirFd, const std::string& name, Access access, Opened& out, OneName oneName) {
  out = Opened{};
  // First a look through an O_PATH descriptor, which opens nothing for reading or writing (a FIFO
  // would block, a device could act on its open); only a regular file is then opened for real.
  Fd path(::openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!path) return noteWhy(whyOfErrno(errno), errno);
  struct stat seen {};
  if (::fstat(path.get(), &seen) != 0) return noteWhy(Why::Failed, errno);
  if (Why w = refusalOf(seen, oneName); w != Why::None) return noteWhy(w);
  if (access != Access::Read) {
    Why w = openAs(dirFd, name, O_RDWR, out, oneName, seen);
    if (w == Why::None) {
      out.writable = true;
      return w;
    }
    int err = errno;
    bool readInstead = access == Access::ReadWriteElseRead && (w == Why::NoPermission || w == Why::ReadOnly);
    if (!readInstead) return noteWhy(w, err);
  }
  Why w = openAs(dirFd, name, O_RDONLY, out, oneName, seen);
  return noteWhy(w, w == Why::None ? 0 : errno);
}

Why openFile(const std::string& path, Access access, Opened& out, OneName oneName) {
  return openFileAt(AT_FDCWD, path, access, out, oneName);
}

Why createFileAt(int dirFd, const std::string& name, mode_t mode, Opened& out) {
  out = Opened{};
  Fd fd(::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | kNever, mode));
  if (!fd) {
    int err = errno;
    return noteWhy(err == EEXIST ? Why::Taken : whyOfErrno(err), err);
  }
  if (::fstat(fd.get(), &out.st) != 0) return noteWhy(Why::Failed, errno);
  blockingAgain(fd.get());
  out.fd = std::move(fd);
  out.writable = true;
  return Why::None;
}

Why openOrCreateFile(const std::string& path, Access access, mode_t mode, Opened& out) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    Why w = openFile(path, access, out);
    if (w != Why::Missing) return w;
    w = createFileAt(AT_FDCWD, path, mode, out);
    if (w != Why::Taken) return w;  // else someone made it meanwhile: open that
  }
  return noteWhy(Why::Changed);
}

Why makeUnnamedFile(const std::string& folder, Fd& out) {
  out.reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (out) return Why::None;
  int err = errno;
  if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL) return noteWhy(whyOfErrno(err), err);
  // A file system without unnamed files: a file of a fresh name, removed at once.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string tmpl = folder + "/.tarmik-XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return noteWhy(whyOfErrno(errno), errno);
    struct stat st {}, named {};
    bool ours = ::fstat(fd, &st) == 0 && ::lstat(tmpl.c_str(), &named) == 0 && sameFile(st, named);
    if (ours) ::unlink(tmpl.c_str());
    out.reset(fd);
    if (ours) return Why::None;
  }
  return noteWhy(Why::Changed);
}

Why openFolder(const std::string& path, Fd& out, struct stat* st) {
  out.reset(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!out) {
    int err = errno;
    return noteWhy(err == ENOTDIR ? Why::NotAFile : whyOfErrno(err), err);
  }
  if (st && ::fstat(out.get(), st) != 0) return noteWhy(Why::Failed, errno);
  return Why::None;
}

Why makeFolder(const std::string& path, mode_t mode, bool* made) {
  if (made) *made = false;
  if (::mkdir(path.c_str(), mode) == 0) {
    if (made) *made = true;
    return Why::None;
  }
  int err = errno;
  if (err != EEXIST) return noteWhy(whyOfErrno(err), err);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return noteWhy(whyOfErrno(errno), errno);
  return S_ISDIR(st.st_mode) ? Why::None : noteWhy(Why::NotAFile);
}

Why makeFolders(const std::string& path, mode_t mode, std::vector<MadeFolder>* made) {
  std::vector<std::string> missing;
  std::string p = path;
  while (!p.empty() && p != "/" && p != ".") {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) break;
    missing.push_back(p);
    std::string up = folderOf(p);
    if (up == p) break;
    p = up;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    bool madeHere = false;
    if (Why w = makeFolder(*it, mode, &madeHere); w != Why::None) return w;
    MadeFolder m{*it, {}};
    if (madeHere && made && lookAt(*it, m.st) == Why::None) made->push_back(std::move(m));
  }
  return Why::None;
}

Why removeMadeFolder(const MadeFolder& made) {
  struct stat now {};
  if (Why w = lookAt(made.path, now); w != Why::None) return w;
  if (!S_ISDIR(now.st_mode) || !sameFile(now, made.st)) return noteWhy(Why::Changed);
  if (::rmdir(made.path.c_str()) != 0) return noteWhy(whyOfErrno(errno), errno);
  return Why::None;
}

Why lookAtAt(int dirFd, const std::string& name, struct stat& st) {
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return Why::None;
  return whyOfErrno(errno);  // not noted: a look finds, it refuses nothing
}

Why lookAt(const std::string& path, struct stat& st) { return lookAtAt(AT_FDCWD, path, st); }

Why removeFile(const std::string& path, const struct stat& seen) {
  struct stat now {};
  if (Why w = lookAt(path, now); w != Why::None) return w == Why::Missing ? Why::None : noteWhy(w, errno);
  if (!S_ISREG(now.st_mode)) return noteWhy(S_ISLNK(now.st_mode) ? Why::Link : Why::NotAFile);
  if (!sameFile(now, seen)) return noteWhy(Why::Changed);
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return Why::None;
  return noteWhy(whyOfErrno(errno), errno);
}

Why refusalOf(const struct stat& st, OneName oneName) {
  if (S_ISLNK(st.st_mode)) return Why::Link;
  if (!S_ISREG(st.st_mode)) return Why::NotAFile;
  if (oneName == OneName::Needed && st.st_nlink > 1) return Why::SeveralNames;
  return Why::None;
}

Why refusalAt(const std::string& path) {
  struct stat st {};
  Why w = lookAt(path, st);
  return w != Why::None ? w : refusalOf(st);
}

bool mayGiveGroup(gid_t gid) {
  if (::geteuid() == 0 || ::getegid() == gid) return true;
  int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  n = ::getgroups(n, groups.data());
  for (int i = 0; i < n; ++i)
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  return false;
}

// The buffers of the look-ups grow while they are too small, up to 1 MiB.
constexpr std::size_t kMostNameBuffer = std::size_t{1} << 20;

std::optional<KnownUser> knownUser(uid_t uid) {
  struct passwd pw {}, *found = nullptr;
  std::vector<char> buf(4096);
  while (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == ERANGE && buf.size() < kMostNameBuffer)
    buf.resize(buf.size() * 2);
  if (!found) return std::nullopt;
  return KnownUser{pw.pw_name, pw.pw_gid};
}

std::string userName(uid_t uid) {
  std::optional<KnownUser> user = knownUser(uid);
  return user && !user->name.empty() ? user->name : std::to_string(uid);
}

std::string groupName(gid_t gid) {
  struct group g {}, *found = nullptr;
  std::vector<char> buf(1024);
  while (::getgrgid_r(gid, &g, buf.data(), buf.size(), &found) == ERANGE && buf.size() < kMostNameBuffer)
    buf.resize(buf.size() * 2);
  return found && *found->gr_name ? std::string(found->gr_name) : std::to_string(gid);
}

bool syncFolder(int dirFd) { return ::fsync(dirFd) == 0; }

bool syncFolderOf(const std::string& path) {
  Fd dir;
  if (openFolder(folderOf(path), dir) != Why::None) return false;
  return syncFolder(dir.get());
}

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace platform::door
