// The handler's state of an open file, behind FileControlBlock::handle. One subclass per kind of
// file: the indexed store (and its data view) and the flat sequential file. EXTFH checks the open
// mode before it calls an operation, so each operation here may assume it is allowed.
#pragma once

#include <sys/stat.h>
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

  // Batches of changes (beginBatch in extfh.h); only indexed files have them. undoBatch is called
  // when a change of the batch answered a status other than "00" (also one the test hook gave).
  virtual FileStatus beginBatch() { return kStatusNotAllowedWrite; }
  virtual FileStatus commitBatch() { return kStatusOk; }
  virtual void undoBatch() {}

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
// ("FX01.DAT.new/FX01.DAT", or "FX01.DAT.new-XXXXXX" where another user's build folder has the
// first name), made by this process and locked (flock) for as long as the build lives, so that
// nobody but root can change what is in it and the next build can tell a killed build's folder
// from a live one. The file is made exclusively, never through a link, with 0666 less the umask;
// every later step reaches it through the folder's descriptor.
class BuildPlace {
 public:
  BuildPlace() = default;
  BuildPlace(const BuildPlace&) = delete;
  BuildPlace& operator=(const BuildPlace&) = delete;
  ~BuildPlace() { discard(); }

  // Removes the build folders of this file that killed builds of this user (of anyone, run as
  // root) left, makes the folder and the empty build file. `old` is the file that stood at the
  // name when the output was opened, as a descriptor opened without following a link found it,
  // or null when nothing stood there. Returns a status (9/065 while another build of the file
  // lives); `fd` gets the file opened for writing, or is closed when null.
  FileStatus make(const std::string& dataPath, const struct stat* old, int* fd = nullptr);
  const std::string& file() const { return file_; }
  // Whether `file()` still names the file that make() created (for a library that opened it by name).
  bool namesBuiltFile() const;

  // Replaces the data file by the build file: gives the new file the group and mode (at most rw)
  // and, run as root, the owner of the file that stood at the name at the open, all through its
  // descriptor; syncs it; runs `beforeRename` (whose failure fails the close); checks that the
  // build file is still the file that was built and that the name still names the file that
  // stood there (or nothing, where nothing stood); puts the new file in its place in one step
  // that checks the same again, and syncs the folder. Until then every failure leaves what stands
  // at the name as it was: "30" when the name came to name another file, "37" when the old
  // file's group cannot be kept.
  FileStatus replace(const std::function<FileStatus()>& beforeRename = {});
  // Whether the name still names what stood there at the open (the same file, or nothing).
  bool oldStillNamed() const;
  // Removes the build folder and whatever is in it.
  void discard();

 private:
  std::string data_, folder_, base_, file_;
  int dirFd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool hadOld_ = false;
  struct stat old_ {};
};

// The leftover build folders of the data file `dataPath` (both names above) that a killed build of
// this user left, or of anyone's when run as root, removed; a live build's folder is kept. Returns
// how many were removed.
std::size_t removeLeftoverBuilds(const std::string& dataPath);

// Commits the batches of changes that blocks of this process keep on the file `st`, for a hold of
// it that ends (releaseFile).
void commitBatchesOf(const struct stat& st);

// Whether an output open may replace the data file `path`: "00", "37" when the user may not write
// it or its folder or a link has its name, "30" when something else than a regular file has its
// name, or the folder is missing.
FileStatus checkReplaceable(const std::string& path);
bool fsyncPath(const std::string& path);  // fsync a file or folder by name

}  // namespace platform::files
