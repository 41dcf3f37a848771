#include "platform/files/build_place.h"

#include "platform/door/open.h"
#include "platform/files/errno_status.h"
#include "platform/files/fault_hooks.h"
#include "platform/files/file_names.h"
#include "platform/files/lock_file.h"

namespace platform::files {

using records::kStatusIoError, records::kStatusOk;

FileStatus BuildPlace::make(const std::string& dataPath, const struct stat* standing, const struct stat* like) {
  hadStanding_ = standing != nullptr;
  if (standing) standing_ = *standing;
  door::Why w = build_.begin(dataPath, standing, like, door::Replacement::Group::MustKeep);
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
  hooks.keepDescriptor = [this](int fd) { return hadStanding_ && prepareHoldMove(standing_, fd); };
  hooks.afterSwap = [this](int fd, bool swapped) { finishHoldMove(standing_, fd, swapped); };
  door::Why w = build_.commit(hooks);
  if (own != kStatusOk) return own;
  return refuse(w);
}

FileStatus openToReplace(LockFile& lock, const std::string& name, const std::string& path) {
  FileStatus opened = lock.open(path, true);
  if (opened != kStatusOk && opened != records::kStatusFileMissing) return opened;
  if (opened == records::kStatusFileMissing) clearRefusal();  // nothing there is what an output may find
  // Under a hold the file must be the one held, whose records the program read.
  if (lock.isOpen() ? heldAsAnotherFile(name, lock.identity()) : heldAsAnotherFile(name, {}))
    return refuse(door::Why::Changed);
  return lock.lockFile(true);
}

}  // namespace platform::files

namespace platform::files {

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

}  // namespace platform::files
