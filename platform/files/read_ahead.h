// The rows that read-next reads ahead of the one it returns, so that a long scan costs one
// statement per many records: few at first (kFirstBatch), four times as many at each fill up to
// kMaxBatch. Each fill notes the change mark (store_connection.h) it began at; the reader drops the
// rows as soon as the mark has moved, so that it never returns a row older than the last commit.
//
//   ReadAhead ahead(row);
//   ... bind where the rows begin as parameter 1 of s ...
//   ahead.fill(s, true, keyLength, conn.changeMark(), conn.markKnown());
//   if (ahead.used() || conn.changeMark() != ahead.mark()) ...  // fill again
//   deliver(ahead.record());
//   ahead.next();
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/files/open_file.h"
#include "platform/files/store_format.h"

namespace platform::files::indexed {

class ReadAhead {
 public:
  static constexpr std::size_t kFirstBatch = 4, kMaxBatch = 256;

  explicit ReadAhead(const RecordRow& row) : row_(row) {}

  // Reads the next rows from `s`, whose parameter 1 says where they begin and whose rows are
  // (rowid, record) and, where `keyed`, the key of `keyLength` bytes they are in the order of.
  // `mark` is the change mark now; without `canReadAhead` (nothing would tell of a change) one row.
  FileStatus fill(sqlite3_stmt* s, bool keyed, std::size_t keyLength, std::uint64_t mark, bool canReadAhead);
  void drop() { count_ = pos_ = 0; }
  // A new position or a change of the reader's own: read ahead little again.
  void restart() {
    drop();
    batch_ = kFirstBatch;
  }
  // The next fill reads one row only (a start, which may be followed by no read-next at all).
  void readOneFirst() { batch_ = 1; }

  // Whether every row read ahead has been returned; how many the last fill read; its change mark.
  bool used() const { return pos_ >= count_; }
  std::size_t count() const { return count_; }
  std::uint64_t mark() const { return mark_; }
  // The row to return next, and the step past it.
  const std::uint8_t* record() const { return &records_[pos_ * row_.length()]; }
  std::span<const std::uint8_t> key() const { return {&keys_[pos_ * keyLength_], keyLength_}; }
  sqlite3_int64 rowid() const { return rowids_[pos_]; }
  void next() { ++pos_; }

 private:
  const RecordRow& row_;
  std::vector<std::uint8_t> records_, keys_;
  std::vector<sqlite3_int64> rowids_;
  std::size_t count_ = 0, pos_ = 0, keyLength_ = 0, batch_ = kFirstBatch;
  std::uint64_t mark_ = 0;
};

}  // namespace platform::files::indexed
