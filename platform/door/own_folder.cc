#include "platform/door/own_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/door/folder_names.h"
#include "platform/door/open.h"

namespace platform::door {

namespace {

// Deeper than any folder a run makes; beyond it the rest stays (and the folder with it).
constexpr int kMaxDepth = 64;

// Removes everything in the folder `dir`, depth first, through descriptors; a link is removed,
// never followed. Notes the first failure in `first`.
void emptyFolder(int dir, int depth, Why& first, int& firstErr) {
  auto failed = [&](int err) {
    if (first == Why::None) {
      first = whyOfErrno(err);
      firstErr = err;
    }
  };
  std::vector<std::string> names;
  if (!namesIn(dir, names)) return failed(errno);
  for (const auto& n : names) {
    struct stat st {};
    if (::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) failed(errno);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(dir, n.c_str(), 0) != 0 && errno != ENOENT) failed(errno);
      continue;
    }
    if (depth >= kMaxDepth) {
      failed(ELOOP);
      continue;
    }
    Fd sub(::openat(dir, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!sub) {
      failed(errno);
      continue;
    }
    // A folder the run made read-only is still the run's own.
    if ((st.st_mode & 0700) != 0700 && st.st_uid == ::geteuid()) ::fchmod(sub.get(), 0700);
    emptyFolder(sub.get(), depth + 1, first, firstErr);
    if (::unlinkat(dir, n.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) failed(errno);
  }
}

}  // namespace

Why OwnFolder::make(const std::string& parent, const std::string& prefix) {
  remove();
  if (Why w = openFolder(parent, parent_); w != Why::None) return w;
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string name = prefix + "-" + randomSuffix();
    Fd dir;
    struct stat st {};
    Why made = makeFolderAt(parent_.get(), name, 0700, dir, st);
    if (made == Why::Taken) continue;
    if (made != Why::None) {
      parent_.reset();
      return made;
    }
    dir_ = std::move(dir);
    st_ = st;
    name_ = name;
    path_ = parent.empty() ? name : (parent.back() == '/' ? parent + name : parent + "/" + name);
    return Why::None;
  }
  parent_.reset();
  return noteWhy(Why::Taken);
}

Why OwnFolder::remove() {
  if (!dir_) return Why::None;
  Why first = Why::None;
  int firstErr = 0;
  emptyFolder(dir_.get(), 0, first, firstErr);
  struct stat now {};
  if (lookAtAt(parent_.get(), name_, now) == Why::None && sameFile(now, st_) &&
      ::unlinkat(parent_.get(), name_.c_str(), AT_REMOVEDIR) != 0 && first == Why::None) {
    firstErr = errno;
    first = whyOfErrno(firstErr);
  }
  dir_.reset();
  parent_.reset();
  path_.clear();
  name_.clear();
  return noteWhy(first, firstErr);
}

}  // namespace platform::door
