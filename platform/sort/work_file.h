// Private work files of the sort: one file of sorted runs in the work folder, made through the
// door as an unnamed file (mode 0600): no other process can reach it by a name, two sorts that
// share a folder never meet, nothing planted in the folder is ever followed or touched, and it
// disappears with its descriptor, so a sort that is killed leaves nothing behind either.
//
//   auto file = WorkFile::create("/tmp");
//   if (!file) ...                           // folder missing or not writable (errno says why)
//   RunWriter w(*file, 1 << 20);
//   w.append(record, length); ... w.flush();
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/door/fd.h"

namespace platform::sort {

class WorkFile {
 public:
  // nullptr when no file can be made in `folder`, with errno saying why. write, readAt and
  // clear leave errno set when they fail.
  static std::unique_ptr<WorkFile> create(const std::string& folder);
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  bool write(const std::uint8_t* data, std::size_t n);  // at the end; false on any failure
  bool readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) const;
  bool clear();  // empties the file for reuse
  std::uint64_t size() const { return size_; }
  int fd() const { return fd_.get(); }

 private:
  explicit WorkFile(platform::door::Fd fd) : fd_(std::move(fd)) {}
  platform::door::Fd fd_;
  std::uint64_t size_ = 0;
};

// Appends records to a work file through a buffer.
class RunWriter {
 public:
  RunWriter(WorkFile& file, std::size_t bufferBytes) : file_(file) { buffer_.reserve(bufferBytes); }
  bool append(const std::uint8_t* data, std::size_t n);
  bool flush();

 private:
  WorkFile& file_;
  std::vector<std::uint8_t> buffer_;
};

// Reads `count` records of `length` bytes from `offset` of a work file through a buffer.
class RunReader {
 public:
  RunReader(const WorkFile& file, std::uint64_t offset, std::uint64_t count, std::size_t length,
            std::size_t bufferRecords);
  // start() loads the first records, advance() moves to the next record; both false on a read
  // failure. current() is the record at hand, nullptr after the last.
  bool start() { return fill(); }
  bool advance() {
    pos_ += length_;
    return pos_ < end_ || fill();
  }
  const std::uint8_t* current() const { return pos_ < end_ ? pos_ : nullptr; }

 private:
  bool fill();
  const WorkFile& file_;
  std::uint64_t offset_, left_;
  std::size_t length_;
  std::vector<std::uint8_t> buffer_;
  const std::uint8_t* pos_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};

}  // namespace platform::sort
