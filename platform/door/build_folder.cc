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

bool isBuildFileName(const std::string& name, const std::vector<std::string>& files) {
  if (name == kMarkName) return true;
  for (const auto& f : files) {
    if (name == f) return true;
    for (const char* suffix : kCompanionSuffixes)
      if (name == f + suffix) return true;
  }
  return false;
}

// Whether `name` is one of the names builds of `base` use for their folder.
bool isBuildFolderName(const std::string& name, const std::string& base) {
  if (name == base + ".new") return true;
  std::string prefix = base + ".new-";
  return name.size() == prefix.size() + kSuffixLength && name.compare(0, prefix.size(), prefix) == 0;
}

// The file of `files` whose build folder `name` may be (a build of several files holds those of
// its files while they are built), or null.
const std::string* nestedBuildOf(const std::string& name, const std::vector<std::string>& files) {
  if (files.size() < 2) return nullptr;
  for (const auto& f : files)
    if (isBuildFolderName(name, f)) return &f;
  return nullptr;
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

std::size_t removeLeftoversIn(int parent, const std::string& base, const std::vector<std::string>& files);

// Whether the folder `dir` (found as `st`) is a build folder of `files` that this process may
// remove: it is this user's (anyone's for root), and either its mark names it, its mode is 0700
// (01700 while it is being marked) and it holds only a build's files (and the build folders of
// those, for a build of several); or it is a folder of mode 01700, the mode it is made with and
// that a user's own folder does not have, that holds nothing but a mark cut short (a build killed
// before it had marked its folder; nothing is lost with it). Reads the mark through the door,
// never through a link, never blocking.
bool provenBuild(int dir, const struct stat& st, const std::vector<std::string>& files) {
  mode_t mode = st.st_mode & 07777;
  if (!S_ISDIR(st.st_mode) || (mode != kFolderMode && mode != kMarkingMode)) return false;
  if (st.st_uid != ::geteuid() && ::geteuid() != 0) return false;
  std::vector<std::string> names;
  if (!namesIn(dir, names)) return false;
  bool onlyMark = names.empty() || (names.size() == 1 && names[0] == kMarkName);
  if (names.empty()) return mode == kMarkingMode;
  Opened mark;
  if (openFileAt(dir, kMarkName, Access::Read, mark) != Why::None) return false;
  std::string text, full = markText(st);
  if (readRest(mark.fd.get(), text, 256) != Why::None) return false;
  if (text != full) return onlyMark && mode == kMarkingMode && full.compare(0, text.size(), text) == 0;
  for (const auto& n : names)
    if (!isBuildFileName(n, files) && !nestedBuildOf(n, files)) return false;
  return true;
}

// Removes what the build folder `dir` holds (its files, and the leftover builds of its files) and
// then the folder `name` of `parent`, provided the name still names that folder.
bool removeBuild(int parent, const std::string& name, int dir, const struct stat& st,
                 const std::vector<std::string>& files) {
  std::vector<std::string> names;
  namesIn(dir, names);
  for (const auto& n : names) {
    if (const std::string* f = nestedBuildOf(n, files)) removeLeftoversIn(dir, *f, {*f});
    else if (isBuildFileName(n, files)) ::unlinkat(dir, n.c_str(), 0);
  }
  struct stat now {};
  if (lookAtAt(parent, name, now) != Why::None || !sameFile(now, st)) return false;
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

std::size_t removeLeftoversIn(int parent, const std::string& base, const std::vector<std::string>& files) {
  std::vector<std::string> names;
  if (!namesIn(parent, names)) return 0;
  std::size_t removed = 0;
  for (const auto& n : names) {
    if (!isBuildFolderName(n, base)) continue;
    Fd dir(::openat(parent, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!dir || ::fstat(dir.get(), &st) != 0 || !provenBuild(dir.get(), st, files)) continue;
    if (!tryLockFolder(dir.get())) continue;  // a live build
    removed += removeBuild(parent, n, dir.get(), st, files);
  }
  return removed;
}

// The files of a build of `target`: those named, else the target's last part.
std::vector<std::string> filesOf(const std::string& target, const std::vector<std::string>& files) {
  return files.empty() ? std::vector<std::string>{baseOf(target)} : files;
}

}  // namespace

std::size_t removeLeftoverBuilds(const std::string& target, const std::vector<std::string>& files) {
  std::string base = baseOf(target);
  Fd parent;
  if (base.empty() || openFolder(folderOf(target), parent) != Why::None) return 0;
  return removeLeftoversIn(parent.get(), base, filesOf(target, files));
}

Why BuildFolder::make(const std::string& target, const std::vector<std::string>& files) {
  discard();
  base_ = baseOf(target);
  if (base_.empty()) return noteWhy(Why::Missing);
  files_ = filesOf(target, files);
  std::string folder = folderOf(target);
  if (Why w = openFolder(folder, parent_); w != Why::None) return w;
  removeLeftoversIn(parent_.get(), base_, files_);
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

bool BuildFolder::buildFileName(const std::string& name) const { return isBuildFileName(name, files_); }

void BuildFolder::discard() {
  if (dir_) removeBuild(parent_.get(), name_, dir_.get(), st_, files_);
  dir_.reset();
  parent_.reset();
  path_.clear();
  name_.clear();
}

}  // namespace platform::door
