// The records of a load, in the order of its input, each with the input line it came from. They
// are held in memory up to a bound and beyond it in an unnamed work file (which disappears with
// the process, whatever ends it), so that a load of any size holds no more memory than its share.
//
//   LoadInput in(150, budget, "/var/tmp");
//   if (!in.add(record, line)) ... in.failure() ...   // the work file failed
//   for (LoadInput::Cursor c(in); const std::uint8_t* r = c.next();) use(r, c.index());
//   in.read(i, buffer); in.lineOf(i);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/door/why.h"
#include "platform/sort/work_file.h"

namespace rfutil {

class LoadInput {
 public:
  // Records of `recordLength` bytes; `memoryBound` bytes of them (and of the buffers) in memory, the
  // rest in a work file in `workFolder`, made at the first record beyond the bound.
  LoadInput(std::size_t recordLength, std::size_t memoryBound, std::string workFolder);
  LoadInput(const LoadInput&) = delete;
  LoadInput& operator=(const LoadInput&) = delete;

  // Adds a record; false when the work file cannot be made or written (failure() says why).
  bool add(const std::uint8_t* record, int line);
  // The record `i` into `out` (recordLength bytes); false when the work file cannot be read.
  bool read(std::size_t i, std::uint8_t* out) const;

  std::size_t size() const { return count_; }
  std::size_t recordLength() const { return length_; }
  int lineOf(std::size_t i) const;
  // The memory that the records held take.
  std::size_t memoryHeld() const { return blocks_.size() * blockBytes_; }
  // Moves the records held in memory into the work file and gives their memory back, for a step
  // that needs the memory more than quick reads, after the last add; false (the records stay in
  // memory) when the work file cannot take them.
  bool releaseMemory();
  bool spilled() const { return file_ != nullptr; }
  const std::string& workFolder() const { return folder_; }
  // Why the work file failed: its reason and errno.
  std::pair<platform::door::Why, int> failure() const { return {why_, errno_}; }

  // Reads the records in order, the work file's through a buffer.
  class Cursor {
   public:
    explicit Cursor(const LoadInput& in, std::size_t from = 0);
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    // The next record, valid until the next call; null at the end or after a read failure.
    const std::uint8_t* next();
    // The index of the record that next() returned last.
    std::size_t index() const { return next_ - 1; }
    bool failed() const { return failed_; }

   private:
    const LoadInput& in_;
    std::size_t next_;
    std::vector<std::uint8_t> buffer_;
    std::size_t bufferFirst_ = 0, bufferCount_ = 0;
    bool failed_ = false;
  };

 private:
  bool makeFile();
  // Appends to the work file; false, noting why, when it cannot.
  bool append(const std::uint8_t* data, std::size_t n);
  bool spill();
  // Record `i` where it is in memory (its block, or the records not yet written), null where it
  // is in the work file.
  const std::uint8_t* held(std::size_t i) const;
  // Where record `i` lies in the work file, where held(i) is null.
  std::uint64_t fileOffset(std::size_t i) const;
  // How many records from `i` on lie one after the other in the work file.
  std::size_t runInFile(std::size_t i) const;

  std::size_t length_, blockBytes_, perBlock_, inMemoryMax_, count_ = 0, inMemory_ = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::string folder_;
  std::unique_ptr<platform::sort::WorkFile> file_;
  std::vector<std::uint8_t> pending_;  // records for the work file, written a buffer at a time
  std::size_t written_ = 0;            // records in the work file
  std::uint64_t memoryAt_ = 0;         // where the first records are in it once released from memory
  bool released_ = false;
  int lastLine_ = 0;
  std::vector<std::pair<std::size_t, int>> lines_;  // (record, line) where a line is not the last + 1
  platform::door::Why why_ = platform::door::Why::None;
  int errno_ = 0;
};

}  // namespace rfutil
