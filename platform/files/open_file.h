// The handler's state of an open file, behind FileControlBlock::handle. One subclass per kind of
// file: the indexed store (and its data view) and the flat sequential file. EXTFH checks the open
// mode before it calls an operation, so each operation here may assume it is allowed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/files/extfh.h"

namespace platform::files {

using records::kStatusAlreadyOpen, records::kStatusAttributesDiffer, records::kStatusCorrupt,
    records::kStatusDuplicate, records::kStatusEnd, records::kStatusFileLocked, records::kStatusFileMissing,
    records::kStatusIoError, records::kStatusNoPermission, records::kStatusNoPosition,
    records::kStatusNoStoreInfo, records::kStatusNotAllowedRead, records::kStatusNotAllowedRewrite,
    records::kStatusNotAllowedWrite, records::kStatusNotFound, records::kStatusOk, records::kStatusRecordLocked;

struct OpenFile {
  virtual ~OpenFile() = default;  // an open that was never closed is abandoned (output: old file kept)

  // FH_CLOSE: finish what the open began (output: replace the old file).
  virtual FileStatus close() = 0;

  virtual FileStatus readNext(FileControlBlock& fcb) = 0;
  virtual FileStatus readKey(FileControlBlock&) { return kStatusNotAllowedRead; }
  virtual FileStatus start(std::uint16_t, FileControlBlock&) { return kStatusNotAllowedRead; }
  virtual FileStatus write(FileControlBlock& fcb) = 0;
  virtual FileStatus rewrite(FileControlBlock&) { return kStatusNotAllowedRewrite; }
  virtual FileStatus erase(FileControlBlock&) { return kStatusNotAllowedRewrite; }

  // Called before every operation but the ones that act on the record read last: drops a record lock.
  virtual void releaseRecordLock() {}

  std::uint8_t openMode = OPEN_CLOSED;
};

// Opens; on "00" `out` holds the open file.
FileStatus openIndexed(std::uint16_t operation, FileControlBlock& fcb, const std::string& path,
                       std::unique_ptr<OpenFile>& out);
FileStatus openDataView(std::uint16_t operation, FileControlBlock& fcb, const std::string& path,
                        std::unique_ptr<OpenFile>& out);
FileStatus openSequential(std::uint16_t operation, FileControlBlock& fcb, const std::string& path,
                          std::unique_ptr<OpenFile>& out);

// Where an output open builds its new file: a folder of its own (0700) beside the data file
// ("FX01.DAT.new/FX01.DAT"), made by this process, so that nobody but root can change what is in
// it. The file is made exclusively, never through a link, with 0666 less the umask; every later
// step reaches it through the folder's descriptor.
class BuildPlace {
 public:
  BuildPlace() = default;
  BuildPlace(const BuildPlace&) = delete;
  BuildPlace& operator=(const BuildPlace&) = delete;
  ~BuildPlace() { discard(); }

  // Makes the folder (after removing one that a killed build left) and the empty build file.
  // Returns a status; `fd` gets the file opened for writing, or is closed when null.
  FileStatus make(const std::string& dataPath, int* fd = nullptr);
  const std::string& file() const { return file_; }
  // Whether `file()` still names the file that make() created (for a library that opened it by name).
  bool namesBuiltFile() const;

  // Replaces the data file by the build file: gives the new file the old one's group and mode (at
  // most rw) and, run as root, its owner, all through its descriptor; syncs it; runs `beforeRename`
  // (whose failure fails the close); checks that the build file is still the file that was built;
  // renames it over the data file and syncs the folder. Until the rename every failure leaves the
  // data file as it was; "37" when the old file's group cannot be kept.
  FileStatus replace(const std::function<FileStatus()>& beforeRename = {});
  // Removes the build folder and whatever is in it.
  void discard();

 private:
  std::string data_, folder_, base_, file_;
  int dirFd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// Whether an output open may replace the data file `path`: "00", "37" when the user may not write
// it or its folder, "30" when something else than a regular file has its name, or the folder is
// missing.
FileStatus checkReplaceable(const std::string& path);
std::string folderOf(const std::string& path);
bool fsyncPath(const std::string& path);  // fsync a file or folder by name
FileStatus statusFromErrno(int err);

namespace testing {
bool stepFails(Step step);                         // consumes a failure set by failStep
void runBeforeReplace(const std::string& buildFile);  // calls the hook set by beforeReplace
}  // namespace testing

}  // namespace platform::files
