#include "platform/door/build_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/door/folder_names.h"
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
  if (names.empty()) return mode == kMarkingMode;
  bool onlyMark = names.size() == 1 && names[0] == kMarkName;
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
  // Back to the mode it was made with first: a removal cut short (a kill between the mark and the
  // folder) leaves a folder that the next build still knows for a killed build's.
  ::fchmod(dir, kMarkingMode);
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

// The live builds of this process, for discardLiveBuilds: a table of fixed size that a signal
// handler reads without a lock and without memory of its own. A slot is taken and filled
// (Filling), then published (Live). The handler takes the slots it removes (Discarding), so that
// their descriptors stay open while it uses them, and leaves them Removed; a build's own discard
// removes its build first and then takes its slot back, waiting for a handler that has it.
enum SlotState : int { kFree, kFilling, kLive, kDiscarding, kRemoved };
constexpr std::size_t kLiveSlots = 32;
constexpr std::size_t kLiveNames = 1024;
constexpr std::size_t kLongestSuffix = 16;  // of kCompanionSuffixes, its NUL included

constexpr bool suffixesFit() {
  for (const char* suffix : kCompanionSuffixes)
    if (std::char_traits<char>::length(suffix) >= kLongestSuffix) return false;
  return true;
}
static_assert(suffixesFit());

struct LiveBuild {
  std::atomic<int> state{kFree};
  pid_t pid = 0;             // a child forked meanwhile holds a copy of the table: not its builds
  unsigned long order = 0;   // the later of two builds may lie inside the other's folder
  int parent = -1, dir = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  char name[NAME_MAX + 1] = {};
  char files[kLiveNames] = {};  // the build's file names, each ended by a NUL, then an empty one
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may use only lock-free atomics");

LiveBuild gLive[kLiveSlots];
std::atomic<unsigned long> gLiveOrder{0};

// Appends `s` with its NUL at `to`; false where it does not fit before `end`.
bool append(char*& to, const char* end, const std::string& s) {
  if (s.size() >= static_cast<std::size_t>(end - to)) return false;
  std::memcpy(to, s.c_str(), s.size() + 1);
  to += s.size() + 1;
  return true;
}

int enterLive(int parent, int dir, const struct stat& st, const std::string& name,
              const std::vector<std::string>& files) {
  for (std::size_t i = 0; i < kLiveSlots; ++i) {
    LiveBuild& b = gLive[i];
    int expected = kFree;
    if (!b.state.compare_exchange_strong(expected, kFilling)) continue;
    char* to = b.files;
    const char* end = b.files + sizeof b.files;
    bool fits = name.size() <= NAME_MAX;
    for (const auto& f : files) fits = fits && f.size() <= NAME_MAX && append(to, end, f);
    if (!fits || !append(to, end, "")) {
      b.state.store(kFree);
      return -1;
    }
    std::memcpy(b.name, name.c_str(), name.size() + 1);
    b.pid = ::getpid();
    b.order = ++gLiveOrder;
    b.parent = parent;
    b.dir = dir;
    b.dev = st.st_dev;
    b.ino = st.st_ino;
    b.state.store(kLive);
    return static_cast<int>(i);
  }
  return -1;
}

void leaveLive(int slot) {
  if (slot < 0) return;
  LiveBuild& b = gLive[slot];
  int expected = kLive;
  if (b.state.compare_exchange_strong(expected, kFree)) return;
  while (b.state.load() == kDiscarding) std::this_thread::yield();  // a handler in another thread
  b.state.store(kFree);
}

// What removeBuild does, with what a signal handler may call.
void removeLive(const LiveBuild& b) {
  char name[NAME_MAX + 1 + kLongestSuffix];
  ::fchmod(b.dir, kMarkingMode);  // as removeBuild does
  for (const char* f = b.files; *f; f += std::strlen(f) + 1) {
    ::unlinkat(b.dir, f, 0);
    const std::size_t n = std::strlen(f);
    for (const char* suffix : kCompanionSuffixes) {
      std::memcpy(name, f, n);
      std::memcpy(name + n, suffix, std::strlen(suffix) + 1);
      ::unlinkat(b.dir, name, 0);
    }
  }
  ::unlinkat(b.dir, kMarkName, 0);
  struct stat now {};
  if (::fstatat(b.parent, b.name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == b.dev && now.st_ino == b.ino)
    ::unlinkat(b.parent, b.name, AT_REMOVEDIR);
}

}  // namespace

void discardLiveBuilds() {
  const int saved = errno;
  const pid_t self = ::getpid();
  bool taken[kLiveSlots] = {};
  for (std::size_t i = 0; i < kLiveSlots; ++i) {
    int expected = kLive;
    if (!gLive[i].state.compare_exchange_strong(expected, kDiscarding)) continue;
    if (gLive[i].pid == self) taken[i] = true;
    else gLive[i].state.store(kLive);
  }
  for (;;) {
    std::size_t latest = kLiveSlots;
    for (std::size_t i = 0; i < kLiveSlots; ++i)
      if (taken[i] && (latest == kLiveSlots || gLive[i].order > gLive[latest].order)) latest = i;
    if (latest == kLiveSlots) break;
    removeLive(gLive[latest]);
    taken[latest] = false;
    gLive[latest].state.store(kRemoved);
  }
  errno = saved;
}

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
  struct stat parentSt {};
  if (Why w = openFolder(folder, parent_, &parentSt); w != Why::None) return w;
  // The build folder loses the setgid bit with its own mode, so it notes the group itself.
  newFileGroup_ = (parentSt.st_mode & S_ISGID) ? parentSt.st_gid : ::getegid();
  removeLeftoversIn(parent_.get(), base_, files_);
  // The first name where nothing stands; what stands anywhere is somebody's and stays.
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string name = base_ + (attempt == 0 ? ".new" : ".new-" + randomSuffix(kSuffixLength));
    Fd dir;
    struct stat st {}, named {};
    Why made = makeFolderAt(parent_.get(), name, kMarkingMode, dir, st);
    if (made == Why::Taken) continue;
    if (made != Why::None) return made;
    // Nor is the folder ours when the next build took it for a killed build's and removed it
    // before this one locked it.
    if (!tryLockFolder(dir.get())) continue;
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
    slot_ = enterLive(parent_.get(), dir_.get(), st_, name_, files_);
    return Why::None;
  }
  return noteWhy(Why::Taken);
}

bool BuildFolder::buildFileName(const std::string& name) const { return isBuildFileName(name, files_); }

void BuildFolder::discard() {
  if (dir_) removeBuild(parent_.get(), name_, dir_.get(), st_, files_);
  leaveLive(slot_);  // only now: a signal's handler may use the descriptors until then
  slot_ = -1;
  dir_.reset();
  parent_.reset();
  path_.clear();
  name_.clear();
}

}  // namespace platform::door
