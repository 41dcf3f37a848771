// Sorts fixed-length records on a key of one or more components, compared as unsigned bytes;
// records with equal keys keep the order in which they were added.
//
// Records are kept in memory up to a budget. When the next record would pass it, the records held
// are sorted and written as one run to a private work file (made on the first spill, unnamed, in
// the work folder); at the end of input the runs are merged, in passes of at most kMaxFanIn runs,
// with buffered reads. Memory stays within the budget plus the I/O buffers (at most about 1 MiB).
//
//   RecordSorter s(150, {{0, 16}}, budget, "/tmp");
//   while (...) if (!s.add(record)) ...;       // false: the sort failed
//   s.endInput();
//   while (const std::uint8_t* r = s.next()) use(r);
//   if (s.failed()) ...
//
// Any failure (a work file that cannot be created, written or read) makes the sorter failed for
// good: it releases its memory, removes its work files and gives no record after that; failure()
// says why, naming the work folder ("" for a call out of order). Memory that
// cannot be had throws std::bad_alloc out of add, endInput or next; the sorter is then of no further
// use and is destroyed, which gives back its memory and work files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/keydef.h"
#include "platform/sort/work_file.h"

namespace platform::sort {

class RecordSorter {
 public:
  static constexpr std::size_t kMaxFanIn = 64;
  static constexpr std::size_t kMaxIoBuffer = std::size_t{1} << 20;

  // The key's components must lie inside the record.
  RecordSorter(std::size_t recordLength, files::KeyDef key, std::size_t memoryBudget,
               std::string workFolder);
  ~RecordSorter();

  bool add(const std::uint8_t* record);
  bool endInput();
  // The next record in key order; nullptr at the end or after a failure.
  const std::uint8_t* next();

  bool failed() const { return failed_; }
  const std::string& failure() const { return failure_; }
  std::size_t runsSpilled() const { return runsSpilled_; }
  const WorkFile* workFile() const { return runsFile_.get(); }  // for tests; null before a spill

 private:
  struct Entry;
  struct Run {
    std::uint64_t offset, count;
  };
  class Merger;

  int compareKeys(const std::uint8_t* a, const std::uint8_t* b) const;
  std::uint64_t keyPrefix(const std::uint8_t* record) const;
  std::size_t bufferRecords(std::size_t readers) const;
  void sortHeld();
  bool spill();
  bool mergePass();
  bool fail();
  bool failWorkFile(const char* what);  // with errno as the work file's call left it
  void releaseMemory();

  const std::size_t length_;
  const files::KeyDef key_;
  const std::size_t keyLength_;
  const std::size_t budget_;
  const std::string folder_;
  std::size_t blockBytes_;

  // Records held in memory: blocks of blockBytes_, filled in order; sorted through entries_.
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::size_t held_ = 0;
  std::vector<Entry> entries_;
  std::size_t nextEntry_ = 0;

  // Spilled runs, all in one work file; merge passes write into the second one.
  std::unique_ptr<WorkFile> runsFile_, spareFile_;
  std::vector<Run> runs_;
  std::size_t runsSpilled_ = 0;
  std::unique_ptr<Merger> merger_;

  bool inputEnded_ = false;
  bool failed_ = false;
  std::string failure_;
};

}  // namespace platform::sort
