#include "platform/door/replace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/door/exchange.h"
#include "platform/door/io.h"
#include "platform/door/open.h"

namespace platform::door {

Why Replacement::begin(const std::string& target, const struct stat* standing, const struct stat* like,
                       Group group) {
  abandon();
  target_ = target;
  hadStanding_ = standing != nullptr;
  if (standing) standing_ = *standing;
  hasLike_ = like || standing;
  if (hasLike_) like_ = like ? *like : *standing;
  group_ = group;
  if (hasLike_ && group == Group::MustKeep && !mayGiveGroup(like_.st_gid)) return noteWhy(Why::GroupNotKept);
  return build(0666);
}

Why Replacement::beginOwn(const std::string& target, const struct stat* standing, mode_t mode) {
  abandon();
  target_ = target;
  hadStanding_ = standing != nullptr;
  if (standing) standing_ = *standing;
  hasLike_ = false;
  if (standing && S_ISDIR(standing->st_mode)) return noteWhy(Why::NotAFile, EISDIR);
  return build(mode);
}

Why Replacement::build(mode_t mode) {
  if (Why w = build_.make(target_); w != Why::None) return w;
  Opened f;
  if (Why w = createFileAt(build_.fd(), build_.fileName(), mode, f); w != Why::None) {
    build_.discard();
    return w;
  }
  // A new file in the folder would get its group; one that stands for another gets that one's group
  // at the commit.
  gid_t group = build_.newFileGroup();
  if (f.st.st_gid != group && mayGiveGroup(group) && ::fchown(f.fd.get(), static_cast<uid_t>(-1), group) == 0)
    f.st.st_gid = group;
  built_ = f.st;
  fd_ = std::move(f.fd);
  return Why::None;
}

bool Replacement::namesBuiltFile() const {
  struct stat st {}, byName {};
  return build_.live() && lookAtAt(build_.fd(), build_.fileName(), st) == Why::None && sameFile(st, built_) &&
         lookAt(file(), byName) == Why::None && sameFile(byName, built_);
}

bool Replacement::standingStillNamed() const {
  struct stat now {};
  Why w = lookAtAt(build_.live() ? build_.parentFd() : AT_FDCWD, build_.live() ? baseOf(target_) : target_, now);
  if (w != Why::None) return !hadStanding_ && w == Why::Missing;
  return hadStanding_ && sameFile(now, standing_);
}

Why Replacement::commit(const Hooks& hooks) {
  if (!build_.live()) return noteWhy(Why::Failed, EBADF);
  // Opened anew for writing while it still may be (a descriptor kept by the caller needs it so).
  Opened f;
  if (Why w = openFileAt(build_.fd(), build_.fileName(), Access::ReadWriteElseRead, f); w != Why::None) return w;
  if (!sameFile(f.st, built_)) return noteWhy(Why::Changed);
  int fd = f.fd.get();
  if (hasLike_) {
    // Group, mode and (as root) owner of the file it stands for; a group this process may not give
    // would lock the file's other users out.
    bool root = ::geteuid() == 0;
    if ((root && f.st.st_uid != like_.st_uid) || f.st.st_gid != like_.st_gid) {
      if (::fchown(fd, root ? like_.st_uid : static_cast<uid_t>(-1), like_.st_gid) != 0 &&
          (group_ == Group::MustKeep || root))
        return noteWhy(Why::GroupNotKept, errno);
    }
    if (::fchmod(fd, like_.st_mode & 0666) != 0) return noteWhy(whyOfErrno(errno), errno);
  }
  if (::fsync(fd) != 0) return noteWhy(whyOfErrno(errno), errno);
  if (!standingStillNamed()) return noteWhy(Why::Changed);  // someone put another file there: not ours
  if (hooks.beforeSwap) {
    if (Why w = hooks.beforeSwap(); w != Why::None) return noteWhy(w);
  }
  if (!namesBuiltFile()) return noteWhy(Why::Changed);
  if (!standingStillNamed()) return noteWhy(Why::Changed);
  bool kept = hooks.keepDescriptor && f.writable && hooks.keepDescriptor(fd);
  if (kept) f.fd.release();
  Why w = swap(fd);
  if (kept && hooks.afterSwap) hooks.afterSwap(fd, w == Why::None);
  if (w != Why::None) return noteWhy(w);
  bool synced = syncFolder(build_.parentFd());
  int err = errno;
  fd_.reset();
  build_.discard();  // takes the old file with it, which the exchange left in the build folder
  return synced ? Why::None : noteWhy(whyOfErrno(err), err);
}

// Exchanged in one step, then the file that came out must be the one that stood there; else it
// goes back. Where nothing stood, the name must still be free.
Why Replacement::swap(int) {
  const int dir = build_.fd(), parent = build_.parentFd();
  const std::string name = build_.fileName(), targetName = baseOf(target_);
  int err = 0;
  if (hadStanding_) {
    Why w = exchangeWithStanding(dir, name, parent, targetName, standing_, err);
    if (w == Why::Changed) ::renameat2(dir, name.c_str(), parent, targetName.c_str(), RENAME_EXCHANGE);
    if (w == Why::None || w == Why::Changed || (err != EINVAL && err != ENOSYS)) return w;
    // A file system without the exchange: a plain rename, checked just before.
    if (!standingStillNamed()) return Why::Changed;
    return ::renameat(dir, name.c_str(), parent, targetName.c_str()) == 0 ? Why::None : whyOfErrno(errno);
  }
  // Changed when something took the name meanwhile; a file system without that move gets a link.
  Why w = moveToFreeName(dir, name, parent, targetName, err);
  if (w == Why::None || w == Why::Changed || (err != EINVAL && err != ENOSYS)) return w;
  if (::linkat(dir, name.c_str(), parent, targetName.c_str(), 0) != 0) return errno == EEXIST ? Why::Changed : whyOfErrno(errno);
  return Why::None;  // the build's name goes with the folder
}

void Replacement::abandon() {
  fd_.reset();
  build_.discard();
}

Why replaceFileWith(const std::string& path, std::string_view content) {
  Opened old;
  Why w = openFile(path, Access::Read, old);
  if (w != Why::None && w != Why::Missing && w != Why::NoPermission) return w;
  struct stat standing {};
  bool stands = w != Why::Missing;
  if (stands && w == Why::NoPermission) {
    // A file this user may not read may still be replaced by a writer of the folder; it must be a
    // plain file of one name all the same.
    if (lookAt(path, standing) != Why::None || !S_ISREG(standing.st_mode)) return noteWhy(Why::NotAFile);
    if (standing.st_nlink > 1) return noteWhy(Why::SeveralNames);
  } else if (stands) {
    standing = old.st;
  }
  old.fd.reset();
  Replacement r;
  if (Why b = r.begin(path, stands ? &standing : nullptr, nullptr, Replacement::Group::KeepWherePossible);
      b != Why::None)
    return b;
  if (!writeAll(r.fd(), content.data(), content.size())) return noteWhy(whyOfErrno(errno), errno);
  return r.commit();
}

}  // namespace platform::door
