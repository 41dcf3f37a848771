// The handler's state of an open file, behind FileControlBlock::handle. One subclass per kind of
// file: the indexed store (and its data view) and the flat sequential file. EXTFH checks the open
// mode before it calls an operation, so each operation here may assume it is allowed.
#pragma once

#include <sys/stat.h>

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

// Commits the batches of changes that blocks of this process keep on the file `st`, for a hold of
// it that ends (releaseFile).
void commitBatchesOf(const struct stat& st);

}  // namespace platform::files
