/*
 * Fills the read-ahead buffers from one run of a prepared statement: up to a limit of rows, each
 * copied as rowid, record and, when keyed, its key into flat arrays at the slot `count_`. Any
 * invalid row or SQLite error drops what was read, so a failed fill never leaves rows to return.
 */
#include "platform/files/read_ahead.h"

#include <algorithm>
#include <cstring>

#include "platform/files/store_sqlite.h"

namespace platform::files::indexed {

FileStatus ReadAhead::fill(sqlite3_stmt* s, bool keyed, std::size_t keyLength, std::uint64_t mark,
                           bool canReadAhead) {
  drop();
  mark_ = mark;
  std::size_t limit = canReadAhead ? batch_ : 1;
  // The limit is taken before the batch grows, so the fills read 4, 16, 64, 256, 256... rows;
  // after readOneFirst the fill reads 1 and the next one 4. Without canReadAhead only one row is
  // read, but the batch still grows.
  batch_ = std::min(kMaxBatch, batch_ < kFirstBatch ? kFirstBatch : batch_ * 4);
  keyLength_ = keyLength;
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(limit));
  ResetOnExit reset{s};
  records_.resize(limit * row_.length());
  keys_.resize(limit * keyLength_);
  rowids_.resize(limit);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    if (!row_.valid(s, 1) || (keyed && static_cast<std::size_t>(sqlite3_column_bytes(s, 2)) != keyLength_)) {
      drop();
      return kStatusCorrupt;
    }
    std::memcpy(&records_[count_ * row_.length()], sqlite3_column_blob(s, 1), row_.length());
    if (keyed) std::memcpy(&keys_[count_ * keyLength_], sqlite3_column_blob(s, 2), keyLength_);
    rowids_[count_] = sqlite3_column_int64(s, 0);
    ++count_;
  }
  if (rc != SQLITE_DONE) {
    drop();
    return fromSqlite(rc);
  }
  return kStatusOk;
}

}  // namespace platform::files::indexed
