// Indexed files and their data view, stored as one SQLite database per data file.
//
//   meta(name, value)              format, version, record_length, keys ("0:16;0:2+2:3+...")
//   records(rec, k0, k1, ...)      one row per record, rowid = stored order; kN = the bytes of key N
//   records_kN                     a unique index per key, so key order is bytewise order
//
// No statement or transaction stays open between two operations, but for two cases, both only
// while no other process can open the file: reads by key in a row share a read transaction (see
// readKey), and a block's batch of changes is one write transaction (see beginBatch). Read-next
// continues after the key it read last ("kN > last ORDER BY kN"), so it sees what others wrote
// meanwhile. To make long scans cheap it reads a few rows ahead (4, growing to 256); the rows read
// ahead are dropped as soon as anyone commits a change to the file (the change mark, see
// store_connection.h), so a read-next never returns a row older than the last committed change
// that preceded it. In I-O mode every read returns its record under the record lock.
//
// Opening for output builds a private database beside the old file (BuildPlace), fills it in one
// transaction and replaces the old file at FH_CLOSE: alternate-key indexes, commit, WAL mode, the
// owner, group and mode of the file that stood at the name at the open, fsync, the old file's log
// folded in, the exchange with the old file, fsync of the folder. What
// the build holds in memory stays within the output bound (outputBudget()) whatever the number of
// records: SQLite's cache, the fingerprints of alternate keys that refuse duplicates at the write,
// and at the close the sorter of the indexes made there.
#include "platform/files/indexed_file.h"

#include <mutex>

namespace platform::files {
namespace indexed {

FileStatus IndexedFile::openShared(std::uint16_t op, FileControlBlock& fcb) {
  bool io = op == FH_OPEN_I_O;
  exclusive_ = fcb.FCBLockMode == LOCK_EXCLUSIVE;
  std::optional<KeyDefs> wanted;
  if (!dataView_ && fcb.FCBKeyPointer) {
    wanted = readKeyDefinitionBlock(fcb.FCBKeyPointer);
    if (!wanted) return kStatusAttributesDiffer;
  }
  // The file through a descriptor of its own, never through a link: "35", "37", 9/041 for
  // something that is not a file or is empty.
  if (FileStatus s = lock_.open(conn_.path(), io || exclusive_); s != kStatusOk) return s;
  if (!lock_.regular() || lock_.identity().st_size == 0) return kStatusCorrupt;
  if (heldAsAnotherFile(path_, lock_.identity())) return kStatusIoError;
  if (FileStatus s = lock_.lockFile(exclusive_); s != kStatusOk) return s;
  if (FileStatus s = conn_.connect(io); s != kStatusOk) return s;

  if (FileStatus s = readMeta(); s != kStatusOk) return s;
  if (dataView_) {
    if (fcb.FCBMaxRecordLength < recordLength_) return kStatusAttributesDiffer;
  } else {
    if (fcb.FCBMaxRecordLength != recordLength_) return kStatusAttributesDiffer;
    if (wanted && *wanted != keys_) return kStatusAttributesDiffer;
    // A data view reads in stored order, without the indexes: the rebuild of a file whose index
    // is missing reads it so.
    if (FileStatus s = checkIndexes(); s != kStatusOk) return s;
  }
  if (FileStatus s = checkSize(); s != kStatusOk) return s;
  if (FileStatus s = prepareStatements(); s != kStatusOk) return s;
  shareKeyReads_ = lock_.soleUse() && conn_.markMapped();
  // Touch the right edge of the table: a file cut short usually fails here.
  sqlite3_stmt* probe = nullptr;
  int rc = sqlite3_prepare_v2(conn_.db(), "SELECT max(rowid) FROM records", -1, &probe, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(probe);
  sqlite3_finalize(probe);
  if (rc != SQLITE_ROW) return rc == SQLITE_OK ? kStatusCorrupt : fromSqlite(rc);
  position_ = Position::FromKey;
  positionKeyId_ = 0;
  positionKey_.clear();
  return kStatusOk;
}

// Each key has its unique index as the output build made it: on exactly its column, ascending,
// bytewise, over every row. Without it duplicates would get in, or reads by that key would scan.
FileStatus IndexedFile::checkIndexes() {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(
      conn_.db(),
      "SELECT il.\"unique\", il.partial, (SELECT count(*) FROM pragma_index_xinfo(il.name) WHERE key),"
      " (SELECT name || ' ' || \"desc\" || ' ' || coll FROM pragma_index_xinfo(il.name) WHERE key AND seqno = 0)"
      " FROM pragma_index_list('records') AS il WHERE il.name = ?1",
      -1, &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    return fromSqlite(rc);
  }
  FileStatus result = kStatusOk;
  for (std::size_t i = 0; i < keys_.size() && result == kStatusOk; ++i) {
    std::string name = "records_k" + std::to_string(i), column = "k" + std::to_string(i) + " 0 BINARY";
    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      auto text = reinterpret_cast<const char*>(sqlite3_column_text(s, 3));
      bool sound = sqlite3_column_int(s, 0) == 1 && sqlite3_column_int(s, 1) == 0 && sqlite3_column_int(s, 2) == 1 &&
                   text && column == text;
      if (!sound) result = kStatusCorrupt;
    } else {
      result = rc == SQLITE_DONE ? kStatusCorrupt : fromSqlite(rc);  // no such index
    }
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  return result;
}

FileStatus IndexedFile::insert(FileControlBlock& fcb) {
  endKeyReads();
  if (dataView_) return kStatusNotAllowedWrite;
  if (!fcb.FCBRecordPointer) return kStatusIoError;
  restart();
  if (FileStatus st = joinBatch(); st != kStatusOk) return st;
  sqlite3_stmt* s = insert_;
  ResetOnExit reset{s};
  bindRecord(s, area(fcb), 1, 2);
  auto& prints = printScratch_;
  if (output_) {
    prints.assign(keys_.size(), 0);
    for (std::size_t i = 1; i < keys_.size(); ++i) {
      if (!deferred_[i]) continue;
      auto key = keyBytes(i);
      prints[i] = fingerprint(key);
      if (pendingKeys_[i].contains(prints[i])) {
        int found = keyExists(i, key);
        if (found != SQLITE_DONE) return found == SQLITE_ROW ? kStatusDuplicate : fromSqlite(found);
      }
    }
  }
  int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) return fromSqlite(rc);
  if (output_) {
    for (std::size_t i = 1; i < keys_.size(); ++i)
      if (deferred_[i]) pendingKeys_[i].insert(prints[i], printSlots_);
    if (probed_ < kProbeRows) probe();
  }
  return kStatusOk;
}

void IndexedFile::deliver(FileControlBlock& fcb, const std::uint8_t* rec) {
  if (fcb.FCBRecordPointer)
    std::memcpy(fcb.FCBRecordPointer, rec, std::min<std::size_t>(recordLength_, fcb.FCBMaxRecordLength));
  fcb.FCBRecordLength = static_cast<std::uint16_t>(recordLength_);
}

// Binds the record at `recParam` and its keys from `firstKeyParam` on.
void IndexedFile::bindRecord(sqlite3_stmt* s, std::span<const std::uint8_t> rec, int recParam, int firstKeyParam) {
  std::size_t total = 0;
  for (const auto& k : keys_) total += keyLength(k);
  keyScratch_.resize(total);
  const std::uint8_t* full = rec.data();
  if (rec.size() < recordLength_) {  // a short record area: the rest of the record is X'00'
    recScratch_.assign(recordLength_, 0);
    std::copy(rec.begin(), rec.end(), recScratch_.begin());
    full = recScratch_.data();
  }
  sqlite3_bind_blob(s, recParam, full, static_cast<int>(recordLength_), SQLITE_STATIC);
  std::size_t at = 0;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    std::size_t start = at;
    for (const auto& c : keys_[i]) {
      std::memcpy(&keyScratch_[at], full + c.offset, c.length);
      at += c.length;
    }
    sqlite3_bind_blob(s, firstKeyParam + static_cast<int>(i), &keyScratch_[start],
                      static_cast<int>(at - start), SQLITE_STATIC);
  }
}

// Key `i` of the record bound last by bindRecord.
std::span<const std::uint8_t> IndexedFile::keyBytes(std::size_t i) const {
  std::size_t at = 0;
  for (std::size_t j = 0; j < i; ++j) at += keyLength(keys_[j]);
  return {&keyScratch_[at], keyLength(keys_[i])};
}

// Rewrite or delete of the record with the prime key of the record area.
FileStatus IndexedFile::change(FileControlBlock& fcb, sqlite3_stmt* s) {
  endKeyReads();
  if (dataView_ || !s) return kStatusNotAllowedRewrite;
  if (!fcb.FCBRecordPointer) return kStatusIoError;
  restart();
  if (FileStatus st = joinBatch(); st != kStatusOk) return st;
  auto rec = area(fcb);
  auto offset = LockFile::recordOffset(rec, keys_[0]);
  if (heldLock_ && *heldLock_ != offset) releaseRecordLock();
  if (!heldLock_) {
    if (!lock_.tryLockRecord(offset)) return kStatusRecordLocked;
    heldLock_ = offset;
  }
  FileStatus result;
  {
    ResetOnExit reset{s};
    if (s == update_) {
      bindRecord(s, rec, 1, 2);
    } else {
      auto key = extractKey(rec, keys_[0]);
      keyScratch_ = key;
      sqlite3_bind_blob(s, 1, keyScratch_.data(), static_cast<int>(keyScratch_.size()), SQLITE_STATIC);
    }
    int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE)
      result = fromSqlite(rc);
    else if (sqlite3_changes(conn_.db()) == 0)
      result = kStatusNotFound;
    else
      result = kStatusOk;
  }
  releaseRecordLock();
  return result;
}

// --- batches of changes -------------------------------------------------------------------------
//
// A batch is one write transaction, begun by its first change and ended by commitBatch. It stays
// open between operations, which only a block that nobody else can reach may do (see the file's
// header): it would keep every other writer out, and the log from being reset.

namespace {
std::mutex gBatchMutex;
std::vector<IndexedFile*> gBatching;  // the blocks of this process that batch their changes
}  // namespace

IndexedFile::~IndexedFile() {
  if (batching_) {
    std::lock_guard<std::mutex> guard(gBatchMutex);
    std::erase(gBatching, this);
  }
  releaseRecordLock();
  closeDb();  // an open batch goes with the connection; then build_ removes an unfinished build
}

FileStatus IndexedFile::beginBatch() {
  if (dataView_ || output_ || !conn_.db()) return kStatusNotAllowedWrite;
  if (batching_) return kStatusOk;
  if (!lock_.stillSole()) return kStatusFileLocked;
  batching_ = true;
  std::lock_guard<std::mutex> guard(gBatchMutex);
  gBatching.push_back(this);
  return kStatusOk;
}

// Begins the batch that a change joins, where none is open.
FileStatus IndexedFile::joinBatch() {
  if (!batching_ || batchOpen_) return kStatusOk;
  if (int rc = sqlite3_exec(conn_.db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK) return fromSqlite(rc);
  batchOpen_ = true;
  return kStatusOk;
}

void IndexedFile::undoBatch() {
  if (!batchOpen_) return;
  batchOpen_ = false;
  if (!sqlite3_get_autocommit(conn_.db())) sqlite3_exec(conn_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
  restart();  // records read ahead may be the batch's
}

FileStatus IndexedFile::commitBatch() {
  FileStatus failed = batchFailure_;
  batchFailure_ = kStatusOk;
  if (!batchOpen_) return failed;
  FileStatus s = kStatusOk;
  if (testing::stepFails(testing::Step::Commit))
    s = kStatusIoError;
  else if (int rc = sqlite3_exec(conn_.db(), "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK)
    s = fromSqlite(rc);
  if (s != kStatusOk) {
    undoBatch();
  } else {
    batchOpen_ = false;
  }
  return s;
}

void IndexedFile::endBatches() {
  if (FileStatus s = commitBatch(); s != kStatusOk) batchFailure_ = s;
  batching_ = false;
}

}  // namespace indexed

void commitBatchesOf(const struct stat& st) {
  std::lock_guard<std::mutex> guard(indexed::gBatchMutex);
  for (auto it = indexed::gBatching.begin(); it != indexed::gBatching.end();) {
    if ((*it)->sameFile(st)) {
      (*it)->endBatches();
      it = indexed::gBatching.erase(it);
    } else {
      ++it;
    }
  }
}

namespace indexed {

FileStatus IndexedFile::readMeta() {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(conn_.db(), "SELECT name, value FROM meta", -1, &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    if ((rc & 0xFF) == SQLITE_ERROR) return kStatusNoStoreInfo;  // no such table
    return fromSqlite(rc);
  }
  std::string format, keys;
  long long version = -1, length = -1;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    auto name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    std::string n = name ? name : "";
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    if (n == "format") format = text ? text : "";
    if (n == "version") version = sqlite3_column_int64(s, 1);
    if (n == "record_length") length = sqlite3_column_int64(s, 1);
    if (n == "keys") keys = text ? text : "";
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return fromSqlite(rc);
  if (format.empty() || version < 0 || length < 0 || keys.empty()) return kStatusNoStoreInfo;
  if (format != kFormat) return kStatusCorrupt;
  if (version != kVersion) return kStatusAttributesDiffer;
  auto parsed = split(keys);
  if (!parsed || length <= 0 || length > 0xFFFF) return kStatusCorrupt;
  recordLength_ = static_cast<std::uint32_t>(length);
  keys_ = std::move(*parsed);
  for (const auto& k : keys_)
    for (const auto& c : k)
      if (std::uint64_t{c.offset} + c.length > recordLength_) return kStatusCorrupt;
  return kStatusOk;
}

// A file shorter than its pages, with no log that could hold the missing ones, was cut short.
FileStatus IndexedFile::checkSize() {
  sqlite3_int64 pages = 0, pageSize = 0;
  for (auto [sql, out] : {std::pair{"PRAGMA page_count", &pages}, std::pair{"PRAGMA page_size", &pageSize}}) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(conn_.db(), sql, -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) *out = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW) return fromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
  }
  off_t size = 0, logSize = 0;
  if (!fileSize(conn_.path(), size)) return kStatusIoError;
  bool logHasPages = !conn_.withoutLog() && fileSize(conn_.path() + "-wal", logSize) && logSize > 32;
  if (!logHasPages && size < pages * pageSize) return kStatusCorrupt;
  return kStatusOk;
}

FileStatus IndexedFile::prepare(const std::string& sql, sqlite3_stmt** out) {
  int rc = sqlite3_prepare_v3(conn_.db(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
  if (rc == SQLITE_OK) return kStatusOk;
  return (rc & 0xFF) == SQLITE_ERROR ? kStatusCorrupt : fromSqlite(rc);  // a table or column missing
}

FileStatus IndexedFile::prepareStatements() {
  if (dataView_)
    return prepare("SELECT rowid, rec FROM records WHERE rowid > ?1 ORDER BY rowid LIMIT ?2", &viewNext_);
  std::string cols = "rec", params = "?1", sets = "rec=?1";
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    std::string k = "k" + std::to_string(i), p = "?" + std::to_string(i + 2);
    cols += ", " + k;
    params += ", " + p;
    if (i > 0) sets += ", " + k + "=" + p;
  }
  if (FileStatus s = prepare("INSERT INTO records(" + cols + ") VALUES(" + params + ")", &insert_); s != kStatusOk)
    return s;
  if (output_) return kStatusOk;
  if (FileStatus s = prepare("UPDATE records SET " + sets + " WHERE k0=?2", &update_); s != kStatusOk) return s;
  if (FileStatus s = prepare("DELETE FROM records WHERE k0=?1", &delete_); s != kStatusOk) return s;
  byKey_.assign(keys_.size(), nullptr);
  nextFrom_.assign(keys_.size(), nullptr);
  nextAfter_.assign(keys_.size(), nullptr);
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    std::string k = "k" + std::to_string(i);
    if (FileStatus s = prepare("SELECT rec FROM records WHERE " + k + "=?1", &byKey_[i]); s != kStatusOk) return s;
    if (FileStatus s = prepare("SELECT rowid, rec, " + k + " FROM records WHERE " + k + ">=?1 ORDER BY " + k +
                                   " LIMIT ?2",
                               &nextFrom_[i]);
        s != kStatusOk)
      return s;
    if (FileStatus s = prepare("SELECT rowid, rec, " + k + " FROM records WHERE " + k + ">?1 ORDER BY " + k +
                                   " LIMIT ?2",
                               &nextAfter_[i]);
        s != kStatusOk)
      return s;
  }
  return kStatusOk;
}

void IndexedFile::finalizeStatements() {
  for (auto* s : {insert_, update_, delete_, viewNext_}) sqlite3_finalize(s);
  insert_ = update_ = delete_ = viewNext_ = nullptr;
  for (auto* v : {&byKey_, &nextFrom_, &nextAfter_}) {
    for (auto* s : *v) sqlite3_finalize(s);
    v->clear();
  }
}

void IndexedFile::closeDb() {
  endKeyReads();
  finalizeStatements();
  conn_.close();
}

}  // namespace indexed

using indexed::IndexedFile;



FileStatus openIndexed(std::uint16_t operation, FileControlBlock& fcb, const std::string& path,
                       std::unique_ptr<OpenFile>& out) {
  auto file = std::make_unique<IndexedFile>(path, false);
  FileStatus st = operation == FH_OPEN_OUTPUT ? file->openOutput(fcb) : file->openShared(operation, fcb);
  if (st == kStatusOk) out = std::move(file);
  return st;
}

FileStatus readStoredAttributes(std::string_view name, StoredAttributes& out) {
  FileControlBlock fcb;
  fcb.FCBMaxRecordLength = 0xFFFF;
  fcb.FCBLockMode = LOCK_SHARED;
  IndexedFile file(resolveFileName(name), true);
  FileStatus st = file.openShared(FH_OPEN_INPUT, fcb);
  if (st == kStatusOk) {
    out.recordLength = static_cast<std::uint16_t>(file.recordLength());
    out.keys = file.keys();
  }
  return st;
}

FileStatus openDataView(std::uint16_t operation, FileControlBlock& fcb, const std::string& path,
                        std::unique_ptr<OpenFile>& out) {
  if (operation != FH_OPEN_INPUT) return kStatusNoPermission;  // a data view is only read
  auto file = std::make_unique<IndexedFile>(path, true);
  FileStatus st = file->openShared(operation, fcb);
  if (st == kStatusOk) out = std::move(file);
  return st;
}

}  // namespace platform::files
