#include "platform/door/place.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/door/exchange.h"
#include "platform/door/open.h"

namespace platform::door {

namespace {

bool move(int fromDir, const std::string& name, int toDir) {
  return ::renameat2(fromDir, name.c_str(), toDir, name.c_str(), RENAME_NOREPLACE) == 0;
}

// The group and mode of the file that stood at the name, or for a new file the group that a file
// made in the folder gets; a group this user may not give stays as it is.
void giveAttributes(int fd, const struct stat& built, const struct stat* standing, gid_t newFileGroup) {
  gid_t group = standing ? standing->st_gid : newFileGroup;
  if (built.st_gid != group && mayGiveGroup(group)) (void)::fchown(fd, static_cast<uid_t>(-1), group);
  if (standing) (void)::fchmod(fd, standing->st_mode & 0666);
}

}  // namespace

Why Placing::place(const std::string& name, const struct stat* standing) {
  if (!build_.live()) return noteWhy(Why::Failed, EBADF);
  const int dir = build_.fd(), parent = build_.parentFd();
  Placed p;
  p.name = name;
  {
    Opened f;
    if (Why w = openFileAt(dir, name, Access::ReadWrite, f); w != Why::None) return w;
    giveAttributes(f.fd.get(), f.st, standing, build_.newFileGroup());
    if (::fsync(f.fd.get()) != 0) return noteWhy(whyOfErrno(errno), errno);
    p.built = f.st;
  }
  if (!standing) {
    int err = 0;
    if (Why w = moveToFreeName(dir, name, parent, name, err); w != Why::None) return noteWhy(w, err);
    placed_.push_back(std::move(p));
    return Why::None;
  }
  // The old file's log and the rest go first, so that the new file never stands beside them.
  p.exchanged = true;
  for (const char* suffix : kCompanionSuffixes) {
    std::string c = name + suffix;
    struct stat st {};
    if (lookAtAt(parent, c, st) != Why::None) continue;
    if (!S_ISREG(st.st_mode) || !move(parent, c, dir)) {
      int err = S_ISREG(st.st_mode) ? errno : 0;
      p.exchanged = false;
      takeBack(p);
      return noteWhy(err ? whyOfErrno(err) : Why::NotAFile, err);
    }
    p.companions.push_back(c);
  }
  int err = 0;
  Why w = exchangeWithStanding(dir, name, parent, name, *standing, err);
  if (w == Why::Changed) {
    takeBack(p);  // someone put another file there meanwhile: it goes back
    return noteWhy(Why::Changed);
  }
  if (w != Why::None) {
    p.exchanged = false;
    takeBack(p);
    return noteWhy(w, err);
  }
  placed_.push_back(std::move(p));
  return Why::None;
}

void Placing::takeBack(const Placed& p) {
  const int dir = build_.fd(), parent = build_.parentFd();
  if (p.exchanged) {
    struct stat now {};
    if (lookAtAt(parent, p.name, now) == Why::None && sameFile(now, p.built))
      ::renameat2(dir, p.name.c_str(), parent, p.name.c_str(), RENAME_EXCHANGE);
  } else if (p.companions.empty()) {
    struct stat now {};
    if (lookAtAt(parent, p.name, now) == Why::None && sameFile(now, p.built)) move(parent, p.name, dir);
  }
  for (const auto& c : p.companions) move(dir, c, parent);
}

void Placing::undo() {
  for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) takeBack(*it);
  placed_.clear();
}

void Placing::keep() {
  placed_.clear();
  if (build_.live()) syncFolder(build_.parentFd());
}

}  // namespace platform::door
