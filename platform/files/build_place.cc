#include "platform/files/build_place.h"

#include "platform/door/open.h"
#include "platform/files/errno_status.h"
#include "platform/files/fault_hooks.h"
#include "platform/files/file_names.h"
#include "platform/files/lock_file.h"

namespace platform::files {

using records::kStatusIoError, records::kStatusOk;

namespace {

// The file `sourceName` (a program's name of it) that an output regenerates its file from, as
// found through the door: "00"; "30" where nothing has the name; "37" for a link, something other
// than a regular file, a file of several names or one the user may not read.
FileStatus findSource(const std::string& sourceName, struct stat& out) {
  std::string path = resolveFileName(sourceName);
  door::Opened f;
  door::Why w = door::openFile(path, door::Access::Read, f);
  if (w == door::Why::None) {
    out = f.st;
    return kStatusOk;
  }
  FileStatus s = refuse(w, Subject::Source, path);
  return w == door::Why::Missing ? kStatusIoError : s;
}

}  // namespace

FileStatus BuildPlace::make(const std::string& dataPath, const struct stat* standing,
                            const std::string& regeneratedFrom) {
  struct stat source {};
  if (!regeneratedFrom.empty()) {
    if (FileStatus s = findSource(regeneratedFrom, source); s != kStatusOk) return s;
  }
  door::Why w = build_.begin(dataPath, standing, regeneratedFrom.empty() ? nullptr : &source,
                             door::Replacement::Group::MustKeep);
  if (w == door::Why::None) return kStatusOk;
  if (w == door::Why::GroupNotKept) return refuse(w);
  // The build folder could not be made: the data file's folder is the reason (a missing folder
  // fails the output like any other failure, not as a missing file).
  FileStatus s = refuse(w, Subject::Folder, door::folderOf(dataPath));
  return w == door::Why::Missing ? kStatusIoError : s;
}

FileStatus BuildPlace::replace(const std::function<FileStatus()>& beforeSwap) {
  FileStatus own = kStatusOk;
  door::Replacement::Hooks hooks;
  hooks.beforeSwap = [&] {
    if (beforeSwap) own = beforeSwap();
    if (own != kStatusOk) return door::Why::Failed;
    testing::runBeforeReplace(build_.file());
    if (testing::stepFails(testing::Step::Rename)) {
      own = kStatusIoError;
      return door::Why::Failed;
    }
    return door::Why::None;
  };
  // A hold of this process on the old file goes over to the new one with the exchange.
  const struct stat* standing = build_.standing();
  hooks.keepDescriptor = [standing](int fd) { return standing && prepareHoldMove(*standing, fd); };
  hooks.afterSwap = [standing](int fd, bool swapped) { finishHoldMove(*standing, fd, swapped); };  // kept: one stood
  door::Why w = build_.commit(hooks);
  if (own != kStatusOk) return own;
  return refuse(w);
}

FileStatus openToReplace(LockFile& lock, const std::string& name, const std::string& path) {
  if (reservedName(name)) return refuse(Cause::ReservedName, kStatusIoError);
  FileStatus opened = lock.open(path, true);
  if (opened != kStatusOk && opened != records::kStatusFileMissing) return opened;
  if (opened == records::kStatusFileMissing) clearRefusal();  // nothing there is what an output may find
  // Under a hold the file must be the one held, whose records the program read.
  if (lock.isOpen() ? heldAsAnotherFile(name, lock.identity()) : heldAsAnotherFile(name, {}))
    return refuse(door::Why::Changed);
  return lock.lockFile(true);
}

}  // namespace platform::files
