// Sequential files: flat files of fixed-length records, read in order or written by appending.
// Opening for output builds the new file beside the old one (BuildPlace) and replaces it at a
// successful close.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/door/io.h"
#include "platform/files/build_place.h"
#include "platform/files/errno_status.h"
#include "platform/files/lock_file.h"
#include "platform/files/open_file.h"

namespace platform::files {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

class SequentialFile : public OpenFile {
 public:
  SequentialFile(std::string path, std::uint32_t recordLength)
      : path_(std::move(path)), recordLength_(recordLength) {}
  ~SequentialFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Read through the descriptor that holds the locks, opened through the door.
  FileStatus openInput(bool exclusive) {
    if (FileStatus s = lock_.open(path_, exclusive); s != kStatusOk) return s;
    if (heldAsAnotherFile(path_, lock_.identity())) return refuse(door::Why::Changed);
    if (FileStatus s = lock_.lockFile(exclusive); s != kStatusOk) return s;
    fd_ = ::fcntl(lock_.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return refuse(door::whyOfErrno(errno), Subject::DataFile, {}, errno);
    return kStatusOk;
  }

  // Written into the build place's file, which replaces the old file at a successful close.
  FileStatus openOutput(const std::string& regeneratedFrom) {
    if (FileStatus s = openToReplace(lock_, path_, path_); s != kStatusOk) return s;
    if (FileStatus s = build_.make(path_, lock_.isOpen() ? &lock_.identity() : nullptr, regeneratedFrom);
        s != kStatusOk)
      return s;
    output_ = true;
    return kStatusOk;
  }

  FileStatus close() override {
    if (!output_) return kStatusOk;
    output_ = false;
    if (!flush()) return refuse(door::whyOfErrno(errno), Subject::DataFile, {}, errno);  // the build goes; the old file stays
    return build_.replace();
  }

  FileStatus readNext(FileControlBlock& fcb) override {
    if (atEnd_) return kStatusNoPosition;
    while (end_ - pos_ < recordLength_) {
      if (eof_) {
        if (end_ != pos_) return kStatusIoError;  // a partial record at the end
        atEnd_ = true;
        return kStatusEnd;
      }
      if (end_ > pos_) std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
      if (buffer_.size() < end_ + std::max<std::size_t>(recordLength_, kBufferSize))
        buffer_.resize(end_ + std::max<std::size_t>(recordLength_, kBufferSize));
      ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
      if (n < 0) {
        if (errno == EINTR) continue;
        return kStatusIoError;
      }
      if (n == 0) eof_ = true;
      end_ += static_cast<std::size_t>(n);
    }
    std::size_t n = std::min<std::size_t>(recordLength_, fcb.FCBMaxRecordLength);
    if (fcb.FCBRecordPointer) std::memcpy(fcb.FCBRecordPointer, buffer_.data() + pos_, n);
    pos_ += recordLength_;
    fcb.FCBRecordLength = static_cast<std::uint16_t>(recordLength_);
    return kStatusOk;
  }

  FileStatus write(FileControlBlock& fcb) override {
    if (!fcb.FCBRecordPointer) return kStatusIoError;
    if (buffer_.size() < kBufferSize) buffer_.resize(kBufferSize);
    if (end_ + recordLength_ > buffer_.size() && !flush())
      return refuse(door::whyOfErrno(errno), Subject::DataFile, {}, errno);  // "30" (a full disk, say)
    if (recordLength_ > buffer_.size()) buffer_.resize(recordLength_);
    std::memcpy(buffer_.data() + end_, fcb.FCBRecordPointer, recordLength_);
    end_ += recordLength_;
    return kStatusOk;
  }

 private:
  bool flush() {
    bool ok = door::writeAll(build_.fd(), buffer_.data(), end_);
    end_ = 0;
    return ok;
  }

  std::string path_;
  std::uint32_t recordLength_;
  LockFile lock_;
  BuildPlace build_;
  int fd_ = -1;
  bool output_ = false;
  bool eof_ = false;
  bool atEnd_ = false;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0, end_ = 0;
};

}  // namespace

FileStatus openSequential(std::uint16_t operation, FileControlBlock& fcb, const std::string& path,
                          std::unique_ptr<OpenFile>& out) {
  if (fcb.FCBMaxRecordLength == 0) return kStatusAttributesDiffer;
  auto file = std::make_unique<SequentialFile>(path, fcb.FCBMaxRecordLength);
  FileStatus st;
  if (operation == FH_OPEN_INPUT)
    st = file->openInput(fcb.FCBLockMode == LOCK_EXCLUSIVE);
  else if (operation == FH_OPEN_OUTPUT)
    st = file->openOutput(fcb.regeneratedFrom);
  else
    st = kStatusNoPermission;  // a flat file is not opened for input-output
  if (st == kStatusOk) out = std::move(file);
  return st;
}

}  // namespace platform::files
