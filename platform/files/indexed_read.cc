// Reading an indexed file: read-next with its read-ahead buffer, read by key (in a shared read
// transaction while no other process can open the file), start; in I-O mode every read returns its
// record under the record lock.
#include "platform/files/indexed_file.h"

#include "platform/files/store_sqlite.h"

namespace platform::files::indexed {

namespace {

// Steps `s` to its row or its end, again while SQLite gives a passing answer (Retry); returns the
// last answer.
int stepRetrying(StoreConnection& conn, sqlite3_stmt* s) {
  int rc;
  for (StoreConnection::Retry retry(conn);;) {
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE || !retry.again(rc)) break;
    sqlite3_reset(s);
  }
  return rc;
}

// The smallest byte string greater than every string that begins with `p`; nullopt when none is.
std::optional<std::vector<std::uint8_t>> successor(std::vector<std::uint8_t> p) {
  while (!p.empty() && p.back() == 0xFF) p.pop_back();
  if (p.empty()) return std::nullopt;
  ++p.back();
  return p;
}

}  // namespace

// In I-O mode the record that a read-next returns is the one that stands once its lock is held:
// the rows read ahead are read again when anyone committed a change since they were read. A record
// locked by another updater answers 9/068 and leaves the position, so that the next read-next tries
// the same record again.
FileStatus IndexedFile::readNext(FileControlBlock& fcb) {
  keyReads_.end();
  ReadScope reading(conn_);
  if (position_ == Position::None || position_ == Position::End) return kStatusNoPosition;
  if (FileStatus s = followLog(); s != kStatusOk) return s;
  bool locking = openMode == OPEN_I_O && !dataView_;
  for (int attempt = 0;; ++attempt) {
    // Locking looks at the change mark once the lock is held (below), which covers this look too.
    if (readAhead_.used() || (!locking && conn_.changeMark() != readAhead_.mark())) {
      if (FileStatus s = fill(); s != kStatusOk) {
        releaseRecordLock();
        return s;
      }
      if (readAhead_.count() == 0) {
        releaseRecordLock();
        position_ = Position::End;
        return kStatusEnd;
      }
    }
    const std::uint8_t* rec = readAhead_.record();
    if (locking) {
      auto offset = LockFile::recordOffset({rec, row_.length()}, row_.keys()[0]);
      if (heldLock_ != offset) {
        releaseRecordLock();
        if (!lock_.tryLockRecord(offset)) return kStatusRecordLocked;
        heldLock_ = offset;
      }
      if (conn_.changeMark() != readAhead_.mark()) {  // changed before the lock was held: read it again
        readAhead_.drop();
        if (attempt < 16) continue;
        releaseRecordLock();
        return kStatusRecordLocked;  // the records here keep changing
      }
    }
    break;
  }
  deliver(fcb, readAhead_.record());
  if (dataView_) {
    lastRowid_ = readAhead_.rowid();
  } else {
    position_ = Position::AfterKey;
    auto k = readAhead_.key();
    positionKey_.assign(k.begin(), k.end());
  }
  readAhead_.next();
  return kStatusOk;
}

// Reads by key in a row may share a read transaction (shared_key_reads.h).
//
// In I-O mode the record is read under its lock: a read by the prime key takes the lock first; a
// read by another key locks the prime key of the record it found and reads again, until the
// record read under the lock is the one locked. So a rewrite after the read can never overwrite
// a change it did not see.
FileStatus IndexedFile::readKey(FileControlBlock& fcb) {
  ReadScope reading(conn_);
  std::vector<std::uint8_t> key;
  if (FileStatus s = beginKeyedRead(fcb, key); s != kStatusOk) return s;
  std::uint16_t id = fcb.FCBKeyId;
  bool locking = openMode == OPEN_I_O;
  bool lockRefused = false;
  if (locking && id == 0) {
    auto offset = LockFile::recordOffset(key);
    if (lock_.tryLockRecord(offset))
      heldLock_ = offset;
    else
      lockRefused = true;  // 9/068, or "23" when there is no such record
  }
  sqlite3_stmt* s = stmts_.byKey(id);
  for (int attempt = 0;; ++attempt) {
    keyReads_.begin(batchOpen_);
    ResetOnExit reset{s};
    sqlite3_bind_blob(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int rc = stepRetrying(conn_, s);
    if (rc == SQLITE_DONE) {
      releaseRecordLock();
      position_ = Position::None;
      return kStatusNotFound;
    }
    if (rc != SQLITE_ROW) {
      releaseRecordLock();
      keyReads_.end();
      return conn_.readFailed(rc);
    }
    if (!row_.valid(s, 0)) {
      releaseRecordLock();
      return kStatusCorrupt;
    }
    if (lockRefused) return kStatusRecordLocked;
    auto rec = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 0));
    if (locking && id != 0) {
      auto offset = LockFile::recordOffset({rec, row_.length()}, row_.keys()[0]);
      if (heldLock_ != offset) {
        // Found before its lock was held: lock it and read again.
        releaseRecordLock();
        if (!lock_.tryLockRecord(offset)) return kStatusRecordLocked;
        heldLock_ = offset;
        if (attempt < 16) continue;
        releaseRecordLock();
        return kStatusRecordLocked;  // the record under this key keeps changing
      }
    }
    deliver(fcb, rec);
    break;
  }
  position_ = Position::AfterKey;
  positionKeyId_ = id;
  positionKey_ = std::move(key);
  return kStatusOk;
}

FileStatus IndexedFile::start(std::uint16_t op, FileControlBlock& fcb) {
  keyReads_.end();
  ReadScope reading(conn_);
  std::vector<std::uint8_t> key;
  if (FileStatus s = beginKeyedRead(fcb, key); s != kStatusOk) return s;
  std::uint16_t id = fcb.FCBKeyId;
  std::size_t n = fcb.FCBKeyLength == 0 ? key.size() : std::min<std::size_t>(fcb.FCBKeyLength, key.size());
  key.resize(n);
  std::vector<std::uint8_t> from = key;
  position_ = Position::None;
  if (op == FH_START_GREATER) {
    auto next = successor(key);
    if (!next) return kStatusNotFound;
    from = std::move(*next);
  }
  positionKeyId_ = id;
  positionKey_ = from;
  position_ = Position::FromKey;
  readAhead_.readOneFirst();
  FileStatus s = fill();
  if (s != kStatusOk) {
    position_ = Position::None;
    return s;
  }
  bool found = readAhead_.count() > 0;
  if (found && op == FH_START_EQUAL) found = std::equal(key.begin(), key.end(), readAhead_.key().begin());
  if (!found) {
    readAhead_.drop();
    position_ = Position::None;
    return kStatusNotFound;
  }
  return kStatusOk;
}

// The start of a read by key (readKey, start), within the operation's ReadScope: the block must
// name a key of the file and a record area; the log is followed, and what was read ahead goes.
// `key` gets the key of the record area.
FileStatus IndexedFile::beginKeyedRead(const FileControlBlock& fcb, std::vector<std::uint8_t>& key) {
  if (dataView_) return kStatusNotAllowedRead;
  if (fcb.FCBKeyId >= row_.keys().size() || !fcb.FCBRecordPointer) return kStatusIoError;
  if (FileStatus s = followLog(); s != kStatusOk) return s;
  readAhead_.restart();
  key = extractKey(area(fcb), row_.keys()[fcb.FCBKeyId]);
  return kStatusOk;
}

// Reads ahead the rows that follow the position; again while SQLite gives a passing answer.
FileStatus IndexedFile::fill() {
  sqlite3_stmt* s;
  std::size_t length = 0;
  if (dataView_) {
    s = stmts_.viewNext();
    sqlite3_bind_int64(s, 1, lastRowid_);
  } else {
    s = position_ == Position::AfterKey ? stmts_.nextAfter(positionKeyId_) : stmts_.nextFrom(positionKeyId_);
    if (positionKey_.empty())
      sqlite3_bind_zeroblob(s, 1, 0);  // every key is at least the empty one
    else
      sqlite3_bind_blob(s, 1, positionKey_.data(), static_cast<int>(positionKey_.size()), SQLITE_STATIC);
    length = keyLength(row_.keys()[positionKeyId_]);
  }
  bool canReadAhead = conn_.markKnown();  // else nothing could tell this reader of a change
  return conn_.retryRead([&] { return readAhead_.fill(s, !dataView_, length, conn_.changeMark(), canReadAhead); });
}

// An operation's reads begin; a reader of the file without its log turns to the log as soon as a
// writer made one. A connect that failed here left no connection: the next operation tries again.
FileStatus IndexedFile::followLog() {
  if (FileStatus s = conn_.beginRead(); s != kStatusOk) return s;
  if (conn_.db() && !conn_.logCame()) return kStatusOk;
  keyReads_.end();
  stmts_.finalize();
  conn_.close();
  readAhead_.restart();
  if (FileStatus s = conn_.connect(false); s != kStatusOk) return s;
  return prepareStatements();
}

}  // namespace platform::files::indexed
