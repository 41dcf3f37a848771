// The indexed file behind a FileControlBlock: one SQLite database a data file. Internal to the
// record-file handler. IndexedFile holds the open, the changes and their batches, the read
// position and the record locks (indexed_file.cc, indexed_read.cc); the parts it owns do the rest:
//   StoreConnection    the connection to SQLite and what lies beside the file (store_connection.h)
//   RecordRow          the record and its keys as a row (store_format.h)
//   StoreStatements    the statements of the open (store_format.h)
//   ReadAhead          the rows that read-next reads ahead (read_ahead.h)
//   SharedKeyReads     reads by key that share a read transaction (shared_key_reads.h)
//   OutputBuild        an output build's waiting indexes and its memory bound (output_build.h)
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/build_place.h"
#include "platform/files/errno_status.h"
#include "platform/files/fault_hooks.h"
#include "platform/files/file_names.h"
#include "platform/files/keydef.h"
#include "platform/files/lock_file.h"
#include "platform/files/memory_settings.h"
#include "platform/files/open_file.h"
#include "platform/files/output_build.h"
#include "platform/files/read_ahead.h"
#include "platform/files/shared_key_reads.h"
#include "platform/files/store_connection.h"
#include "platform/files/store_format.h"

namespace platform::files::indexed {

class IndexedFile : public OpenFile {
 public:
  IndexedFile(std::string path, bool dataView)
      : path_(std::move(path)), dataView_(dataView), conn_(folderResolved(path_), lock_) {}

  ~IndexedFile() override;

  // --- opening ------------------------------------------------------------------------------------

  FileStatus openShared(std::uint16_t op, FileControlBlock& fcb);
  FileStatus openOutput(FileControlBlock& fcb);

  // --- closing ------------------------------------------------------------------------------------

  FileStatus close() override;

  // --- reading ------------------------------------------------------------------------------------

  FileStatus readNext(FileControlBlock& fcb) override;
  FileStatus readKey(FileControlBlock& fcb) override;
  FileStatus start(std::uint16_t op, FileControlBlock& fcb) override;

  // --- changing -----------------------------------------------------------------------------------

  FileStatus write(FileControlBlock& fcb) override { return afterChange(insert(fcb)); }
  FileStatus rewrite(FileControlBlock& fcb) override { return afterChange(change(fcb, stmts_.update())); }
  FileStatus erase(FileControlBlock& fcb) override { return afterChange(change(fcb, stmts_.remove())); }

  // --- batches (indexed_file.cc) ------------------------------------------------------------------

  FileStatus beginBatch() override;
  FileStatus commitBatch() override;
  void undoBatch() override;
  // The hold that let the block batch ends: the batch is committed, the block changes record by
  // record again, and a failure waits for its next commitBatch or close.
  void endBatches();
  bool sameFile(const struct stat& st) const {
    const auto& id = lock_.identity();
    return lock_.isOpen() && id.st_dev == st.st_dev && id.st_ino == st.st_ino;
  }

  std::uint32_t recordLength() const { return row_.length(); }
  const KeyDefs& keys() const { return row_.keys(); }

  void releaseRecordLock() override {
    if (heldLock_) lock_.unlockRecord(*heldLock_);
    heldLock_.reset();
  }

 private:
  enum class Position { None, FromKey, AfterKey, End };
  std::span<const std::uint8_t> area(const FileControlBlock& fcb) const {
    return {fcb.FCBRecordPointer, std::min<std::size_t>(row_.length(), fcb.FCBMaxRecordLength)};
  }

  void deliver(FileControlBlock& fcb, const std::uint8_t* rec);
  FileStatus insert(FileControlBlock& fcb);
  FileStatus change(FileControlBlock& fcb, sqlite3_stmt* s);
  FileStatus joinBatch();
  FileStatus afterChange(FileStatus s) {
    if (s != kStatusOk) undoBatch();
    return s;
  }
  FileStatus checkStore(const FileControlBlock& fcb, const std::optional<KeyDefs>& wanted);
  FileStatus fill();
  FileStatus followLog();
  FileStatus beginKeyedRead(const FileControlBlock& fcb, std::vector<std::uint8_t>& key);

  FileStatus prepareStatements() { return stmts_.prepare(conn_.db(), row_.keys().size(), dataView_, output_); }
  void closeDb();

  std::string path_;
  bool dataView_;
  bool output_ = false;
  LockFile lock_;
  BuildPlace build_;  // output only
  StoreConnection conn_;  // to path_ with its folder's links resolved: what SQLite opens
  RecordRow row_;
  StoreStatements stmts_;
  ReadAhead readAhead_{row_};
  SharedKeyReads keyReads_{conn_};
  std::optional<OutputBuild> outputBuild_;  // output only
  Position position_ = Position::None;
  std::uint16_t positionKeyId_ = 0;
  std::vector<std::uint8_t> positionKey_;
  sqlite3_int64 lastRowid_ = 0;
  std::optional<std::uint64_t> heldLock_;
  // Batches: whether changes go into batches, whether one is open (a write transaction), and a
  // failure of the commit at the end of a hold, for the next commitBatch or close.
  bool batching_ = false, batchOpen_ = false;
  FileStatus batchFailure_;
};

}  // namespace platform::files::indexed
