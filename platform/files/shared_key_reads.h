// Reads by key in a row that share one read transaction. Each read in a transaction of its own
// costs SQLite, besides the lookup, a lock and an unlock of the log's read mark and a stat of the
// file: system calls that take several times as long as the lookup, which dominates a program that
// checks every record of one file against another. So while no other process can open the file
// (it is open exclusively, or this process holds it), reads by key in a row share one read
// transaction; no other process then keeps the log from being reset meanwhile. Every committed
// change, by whichever control block, moves the change mark: a read that finds the mark moved ends
// the transaction and starts a fresh one, so it never returns a record older than the last
// committed change. Every other operation ends the transaction first.
//
//   SharedKeyReads reads(conn);
//   reads.allow(lock.soleUse() && conn.markMapped());
//   reads.begin(batchOpen);  // before each read by key
//   reads.end();             // before any other operation
#pragma once

#include <cstdint>

#include "platform/files/store_connection.h"

namespace platform::files::indexed {

class SharedKeyReads {
 public:
  explicit SharedKeyReads(const StoreConnection& conn) : conn_(conn) {}

  // Whether reads by key may share a transaction.
  void allow(bool allowed) { allowed_ = allowed; }
  // Before a read by key: ends the transaction if the change mark moved since it began, and begins
  // one where none is open and reads may share it (not within a batch of changes, whose write
  // transaction the read is in).
  void begin(bool batchOpen);
  // Ends the transaction, if one is open (an error may have ended it).
  void end();

 private:
  const StoreConnection& conn_;
  bool allowed_ = false, open_ = false;
  std::uint64_t mark_ = 0;  // the change mark when the transaction began
};

}  // namespace platform::files::indexed
