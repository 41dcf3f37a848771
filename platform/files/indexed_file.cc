// Indexed files and their data view, stored as one SQLite database per data file (its tables are
// in store_format.h).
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
// and at the close the sorter of the indexes made there (output_build.h).
#include "platform/files/indexed_file.h"

#include <cstring>
#include <mutex>

#include "platform/door/why.h"
#include "platform/files/store_sqlite.h"

namespace platform::files {
namespace indexed {

FileStatus IndexedFile::openShared(std::uint16_t op, FileControlBlock& fcb) {
  bool io = op == FH_OPEN_I_O;
  bool exclusive = fcb.FCBLockMode == LOCK_EXCLUSIVE;
  std::optional<KeyDefs> wanted;
  if (!dataView_ && fcb.FCBKeyPointer) {
    wanted = readKeyDefinitionBlock(fcb.FCBKeyPointer);
    if (!wanted) return kStatusAttributesDiffer;
  }
  // The file through a descriptor of its own, through the door: "35"; "37" for a link, something
  // other than a regular file or a file of several names; 9/041 for an empty file. A name of a file
  // beside a data file (a log, say) is never opened as one.
  if (FileStatus s = lock_.open(conn_.path(), io || exclusive); s != kStatusOk) return s;
  if (reservedName(path_)) return refuse(Cause::ReservedName, kStatusIoError);
  if (lock_.identity().st_size == 0) return kStatusCorrupt;
  if (heldAsAnotherFile(path_, lock_.identity())) return refuse(door::Why::Changed);
  if (FileStatus s = lock_.lockFile(exclusive); s != kStatusOk) return s;
  if (FileStatus s = conn_.connect(io); s != kStatusOk) return s;
  ReadScope reading(conn_);
  // Each check reads in a transaction of its own: a passing answer of SQLite's runs them again.
  if (FileStatus s = conn_.retryRead([&] { return checkStore(fcb, wanted); }); s != kStatusOk) return s;
  // Record locks live in the writers' lock file: made now that the file proved sound.
  if (io) {
    if (FileStatus s = lock_.openWritersLock(); s != kStatusOk) return s;
  }
  keyReads_.allow(lock_.soleUse() && conn_.markMapped());
  position_ = Position::FromKey;
  positionKeyId_ = 0;
  positionKey_.clear();
  return kStatusOk;
}

// The checks of an open on its connection: the store information against the block, the indexes,
// the size, the statements.
FileStatus IndexedFile::checkStore(const FileControlBlock& fcb, const std::optional<KeyDefs>& wanted) {
  stmts_.finalize();  // those of a try before
  if (FileStatus s = readMeta(conn_.db(), row_); s != kStatusOk) return s;
  if (dataView_) {
    if (fcb.FCBMaxRecordLength < row_.length()) return kStatusAttributesDiffer;
  } else {
    if (fcb.FCBMaxRecordLength != row_.length()) return kStatusAttributesDiffer;
    if (wanted && *wanted != row_.keys()) return kStatusAttributesDiffer;
    // A data view reads in stored order, without the indexes, and changes nothing: the rebuild of
    // a file whose index is missing, or that holds what the handler did not make, reads it so.
    if (FileStatus s = checkIndexes(conn_.db(), row_.keys().size()); s != kStatusOk) return s;
    if (FileStatus s = checkNoForeignObjects(conn_.db()); s != kStatusOk) return s;
  }
  if (FileStatus s = checkSize(conn_.db(), conn_.path(), conn_.withoutLog()); s != kStatusOk) return s;
  if (FileStatus s = prepareStatements(); s != kStatusOk) return s;
  // Touch the right edge of the table: a file cut short usually fails here.
  sqlite3_stmt* probe = nullptr;
  int rc = sqlite3_prepare_v2(conn_.db(), "SELECT max(rowid) FROM records", -1, &probe, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(probe);
  sqlite3_finalize(probe);
  if (rc != SQLITE_ROW) return rc == SQLITE_OK ? kStatusCorrupt : fromSqlite(rc);
  return kStatusOk;
}

FileStatus IndexedFile::openOutput(FileControlBlock& fcb) {
  auto keys = readKeyDefinitionBlock(fcb.FCBKeyPointer);
  row_.setLength(fcb.FCBMaxRecordLength);
  if (!keys || row_.length() == 0) return kStatusAttributesDiffer;
  for (const auto& k : *keys)
    for (const auto& c : k)
      if (std::uint64_t{c.offset} + c.length > row_.length()) return kStatusAttributesDiffer;
  row_.setKeys(std::move(*keys));
  outputBuild_.emplace(conn_, row_);
  outputBuild_->start(fcb.FCBRecordPointer, std::min<std::size_t>(row_.length(), fcb.FCBMaxRecordLength),
                      outputBudget());
  if (FileStatus s = openToReplace(lock_, path_, conn_.path()); s != kStatusOk) return s;
  if (FileStatus s = besideUsable(conn_.path()); s != kStatusOk) return s;  // else the close could not replace it
  if (FileStatus s = build_.make(conn_.path(), lock_.isOpen() ? &lock_.identity() : nullptr, fcb.regeneratedFrom);
      s != kStatusOk)
    return s;
  output_ = true;
  if (FileStatus s = conn_.openBuild(build_.file()); s != kStatusOk) return s;
  if (!build_.namesBuiltFile()) return refuse(door::Why::Changed);  // the name was swapped before SQLite opened it
  std::string sql = outputBuild_->settings() + "BEGIN;" + createSql(row_);
  if (int rc = sqlite3_exec(conn_.db(), sql.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK) return fromSqlite(rc);
  return prepareStatements();
}

FileStatus IndexedFile::close() {
  keyReads_.end();
  releaseRecordLock();
  if (!output_) {
    FileStatus s = commitBatch();  // the last batch of changes, if any
    closeDb();
    return s;
  }
  stmts_.finalize();
  if (FileStatus s = outputBuild_->buildLateIndexes(); s != kStatusOk) return s;  // the destructor removes the build
  int rc = sqlite3_exec(conn_.db(), "COMMIT; PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return (rc & 0xFF) == SQLITE_FULL ? refuse(door::Why::NoSpace) : kStatusIoError;
  output_ = false;
  if (!conn_.closeBuild()) return kStatusIoError;
  return build_.replace([this] { return conn_.settleOldLog(); });
}

void IndexedFile::closeDb() {
  keyReads_.end();
  stmts_.finalize();
  conn_.close();
}

FileStatus IndexedFile::insert(FileControlBlock& fcb) {
  keyReads_.end();
  if (dataView_) return kStatusNotAllowedWrite;
  if (!fcb.FCBRecordPointer) return kStatusIoError;
  readAhead_.restart();
  if (FileStatus st = joinBatch(); st != kStatusOk) return st;
  sqlite3_stmt* s = stmts_.insert();
  ResetOnExit reset{s};
  row_.bind(s, area(fcb), 1, 2);
  if (output_) {
    if (FileStatus st = outputBuild_->check(); st != kStatusOk) return st;
  }
  int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) return fromSqlite(rc);
  if (output_) outputBuild_->added();
  return kStatusOk;
}

void IndexedFile::deliver(FileControlBlock& fcb, const std::uint8_t* rec) {
  if (fcb.FCBRecordPointer)
    std::memcpy(fcb.FCBRecordPointer, rec, std::min<std::size_t>(row_.length(), fcb.FCBMaxRecordLength));
  fcb.FCBRecordLength = static_cast<std::uint16_t>(row_.length());
}

// Rewrite or delete of the record with the prime key of the record area.
FileStatus IndexedFile::change(FileControlBlock& fcb, sqlite3_stmt* s) {
  keyReads_.end();
  if (dataView_ || !s) return kStatusNotAllowedRewrite;
  if (!fcb.FCBRecordPointer) return kStatusIoError;
  readAhead_.restart();
  if (FileStatus st = joinBatch(); st != kStatusOk) return st;
  auto rec = area(fcb);
  auto offset = LockFile::recordOffset(rec, row_.keys()[0]);
  if (heldLock_ && *heldLock_ != offset) releaseRecordLock();
  if (!heldLock_) {
    if (!lock_.tryLockRecord(offset)) return kStatusRecordLocked;
    heldLock_ = offset;
  }
  FileStatus result;
  {
    ResetOnExit reset{s};
    if (s == stmts_.update()) {
      row_.bind(s, rec, 1, 2);
    } else {
      auto key = extractKey(rec, row_.keys()[0]);
      row_.bindKey(s, 1, key);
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

// Begins the batch that a change joins, where none is open. A change outside a batch is a
// transaction of its own, which first makes room in the log (an output build's file has no log:
// "00" at once).
FileStatus IndexedFile::joinBatch() {
  if (!batching_) return conn_.roomInLog();
  if (batchOpen_) return kStatusOk;
  if (int rc = sqlite3_exec(conn_.db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK) return fromSqlite(rc);
  batchOpen_ = true;
  return kStatusOk;
}

void IndexedFile::undoBatch() {
  if (!batchOpen_) return;
  batchOpen_ = false;
  if (!sqlite3_get_autocommit(conn_.db())) sqlite3_exec(conn_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
  readAhead_.restart();  // records read ahead may be the batch's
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

using indexed::IndexedFile;



FileStatus openIndexed(std::uint16_t operation, FileControlBlock& fcb, const std::string& path,
                       std::unique_ptr<OpenFile>& out) {
  auto file = std::make_unique<IndexedFile>(path, false);
  FileStatus st = operation == FH_OPEN_OUTPUT ? file->openOutput(fcb) : file->openShared(operation, fcb);
  if (st == kStatusOk) out = std::move(file);
  return st;
}

FileStatus readStoredAttributes(std::string_view name, StoredAttributes& out) {
  clearReasons();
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
