#include "platform/door/build_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "platform/door/io.h"
#include "platform/door/lock.h"
#include "platform/door/open.h"

namespace platform::door {

namespace {

constexpr const char* kMarkName = ".tarmik-build";
constexpr std::size_t kSuffixLength = 6;
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kMarkingMode = 01700;  // from its making until its mark is written

// The mark's text: what proves that a folder is a build folder this layer made, since it names
// the folder itself (a copy of it, or a folder made by hand, has another inode).
std::string markText(const struct stat& dir) {
  return "tarmik build " + std::to_string(dir.st_dev) + ":" + std::to_string(dir.st_ino) + "\n";
}

bool isBuildFileName(const std::string& name, const std::string& base) {
  return name == kMarkName || name == base || name == base + "-journal" || name == base + "-wal" ||
         name == base + "-shm";
}

// Whether `name` is one of the names builds of `base` use for their folder.
bool isBuildFolderName(const std::string& name, const std::string& base) {
  if (name == base + ".new") return true;
  std::string prefix = base + ".new-";
  return name.size() == prefix.size() + kSuffixLength && name.compare(0, prefix.size(), prefix) == 0;
}

std::string randomSuffix() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::string s;
  for (std::size_t i = 0; i < kSuffixLength; ++i) s += kChars[random() % (sizeof kChars - 1)];
  return s;
}

// The names in the folder `dirFd` (without "." and ".."); false when it cannot be read.
bool namesIn(int dirFd, std::vector<std::string>& out) {
  int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return false;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return false;
  }
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(std::move(n));
  }
  ::closedir(d);
  return true;
}

// Whether the folder `dir` (found as `st`) is a build folder of `base` that this process may
// remove: it is this user's (anyone's for root), and either its mark names it, its mode is 0700
// (01700 while it is being marked) and it holds only a build's files; or it is a folder of mode
// 01700, the mode it is made with and that a user's own folder does not have, that holds nothing
// but a mark cut short (a build killed before it had marked its folder; nothing is lost with it).
// Reads the mark through the door, never through a link, never blocking.
bool provenBuild(int dir, const struct stat& st, const std::string& base, std::vector<std::string>& names) {
  mode_t mode = st.st_mode & 07777;
  if (!S_ISDIR(st.st_mode) || (mode != kFolderMode && mode != kMarkingMode)) return false;
  if (st.st_uid != ::geteuid() && ::geteuid() != 0) return false;
  if (!namesIn(dir, names)) return false;
  bool onlyMark = names.empty() || (names.size() == 1 && names[0] == kMarkName);
  if (names.empty()) return mode == kMarkingMode;
  Opened mark;
  if (openFileAt(dir, kMarkName, Access::Read, mark) != Why::None) return false;
  std::string text, full = markText(st);
  if (readRest(mark.fd.get(), text, 256) != Why::None) return false;
  if (text != full) return onlyMark && mode == kMarkingMode && full.compare(0, text.size(), text) == 0;
  for (const auto& n : names)
    if (!isBuildFileName(n, base)) return false;
  return true;
}

// Removes the files `names` of the build folder `dir` and then the folder `name` of `parent`,
// provided the name still names that folder.
bool removeBuild(int parent, const std::string& name, int dir, const struct stat& st,
                 const std::vector<std::string>& names) {
  for (const auto& n : names) ::unlinkat(dir, n.c_str(), 0);
  struct stat now {};
  if (lookAtAt(parent, name, now) != Why::None || !sameFile(now, st)) return false;
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

std::size_t removeLeftoverBuilds(const std::string& target) {
  std::string base = baseOf(target);
  Fd parent;
  if (base.empty() || openFolder(folderOf(target), parent) != Why::None) return 0;
  std::vector<std::string> names;
  if (!namesIn(parent.get(), names)) return 0;
  std::size_t removed = 0;
  for (const auto& n : names) {
    if (!isBuildFolderName(n, base)) continue;
    Fd dir(::openat(parent.get(), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    std::vector<std::string> inside;
    if (!dir || ::fstat(dir.get(), &st) != 0 || !provenBuild(dir.get(), st, base, inside)) continue;
    if (!tryLockFolder(dir.get())) continue;  // a live build
    removed += removeBuild(parent.get(), n, dir.get(), st, inside);
  }
  return removed;
}

Why BuildFolder::make(const std::string& target) {
  discard();
  base_ = baseOf(target);
  if (base_.empty()) return noteWhy(Why::Missing);
  std::string folder = folderOf(target);
  if (Why w = openFolder(folder, parent_); w != Why::None) return w;
  removeLeftoverBuilds(target);
  // The first name where nothing stands; what stands anywhere is somebody's and stays.
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string name = base_ + (attempt == 0 ? ".new" : ".new-" + randomSuffix());
    if (::mkdirat(parent_.get(), name.c_str(), kMarkingMode) != 0) {
      int err = errno;
      if (err == EEXIST) continue;
      return noteWhy(whyOfErrno(err), err);
    }
    Fd dir(::openat(parent_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {}, named {};
    // Another user may have put his own folder at the name between the make and the open (in a
    // folder without the sticky bit): that one is not ours, and stays. Nor is it ours when the
    // next build took it for a killed build's and removed it before this one locked it.
    if (!dir || ::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid()) continue;
    if (::fchmod(dir.get(), kMarkingMode) != 0 || !tryLockFolder(dir.get())) continue;
    if (lookAtAt(parent_.get(), name, named) != Why::None || !sameFile(named, st)) continue;
    Opened mark;
    if (Why w = createFileAt(dir.get(), kMarkName, 0600, mark); w != Why::None) {
      ::unlinkat(parent_.get(), name.c_str(), AT_REMOVEDIR);
      return w;
    }
    std::string text = markText(st);
    if (!writeAll(mark.fd.get(), text.data(), text.size()) || ::fchmod(dir.get(), kFolderMode) != 0) {
      int err = errno;
      ::unlinkat(dir.get(), kMarkName, 0);
      ::unlinkat(parent_.get(), name.c_str(), AT_REMOVEDIR);
      return noteWhy(whyOfErrno(err), err);
    }
    st.st_mode = (st.st_mode & ~07777) | kFolderMode;
    dir_ = std::move(dir);
    st_ = st;
    name_ = name;
    path_ = folder == "." ? name : (folder == "/" ? "/" + name : folder + "/" + name);
    return Why::None;
  }
  return noteWhy(Why::Taken);
}

bool BuildFolder::buildFileName(const std::string& name) const { return isBuildFileName(name, base_); }

void BuildFolder::discard() {
  if (dir_) {
    std::vector<std::string> names;
    namesIn(dir_.get(), names);
    std::vector<std::string> ours;
    for (auto& n : names)
      if (isBuildFileName(n, base_)) ours.push_back(std::move(n));
    removeBuild(parent_.get(), name_, dir_.get(), st_, ours);
  }
  dir_.reset();
  parent_.reset();
  path_.clear();
  name_.clear();
}

}  // namespace platform::door
