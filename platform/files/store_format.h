// The format of an indexed file, one SQLite database, and the statements that read and change it:
//
//   meta(name, value)              format, version, record_length, keys ("0:16;0:2+2:3+...")
//   records(rec, k0, k1, ...)      one row per record, rowid = stored order; kN = the bytes of key N
//   records_kN                     a unique index per key, so key order is bytewise order
//
// An open checks that the file is such a store (readMeta, checkIndexes, checkSize) and prepares its
// statements once (StoreStatements); RecordRow binds a record and its keys as one row.
//
//   RecordRow row;
//   if (FileStatus s = readMeta(db, row); s != kStatusOk) return s;
//   StoreStatements statements;
//   if (FileStatus s = statements.prepare(db, row.keys().size(), false, false); s != kStatusOk) ...
//   row.bind(statements.insert(), record, 1, 2);
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/keydef.h"
#include "platform/files/open_file.h"

namespace platform::files::indexed {

// A record as a row of the records table: the record's length and keys, and the record and its
// keys bound to a statement.
class RecordRow {
 public:
  std::uint32_t length() const { return length_; }
  const KeyDefs& keys() const { return keys_; }
  void setLength(std::uint32_t length) { length_ = length; }
  void setKeys(KeyDefs keys) { keys_ = std::move(keys); }

  // Whether column `column` of the row that `s` stands on holds a record of this length.
  bool valid(sqlite3_stmt* s, int column) const {
    return sqlite3_column_type(s, column) == SQLITE_BLOB &&
           static_cast<std::size_t>(sqlite3_column_bytes(s, column)) == length_;
  }

  // Binds the record `rec` at `recParam` and its keys from `firstKeyParam` on; they stay bound
  // until the next bind.
  void bind(sqlite3_stmt* s, std::span<const std::uint8_t> rec, int recParam, int firstKeyParam);
  // Key `i` of the record bound last.
  std::span<const std::uint8_t> key(std::size_t i) const;
  // Binds `key` alone at `param`, until the next bind.
  void bindKey(sqlite3_stmt* s, int param, const std::vector<std::uint8_t>& key);

 private:
  std::uint32_t length_ = 0;
  KeyDefs keys_;
  std::vector<std::uint8_t> keyScratch_, recScratch_;
};

// The statements of an open, prepared once for as long as its connection lives.
class StoreStatements {
 public:
  StoreStatements() = default;
  ~StoreStatements() { finalize(); }
  StoreStatements(const StoreStatements&) = delete;
  StoreStatements& operator=(const StoreStatements&) = delete;

  // A data view reads in stored order only; an output build only inserts; other opens insert,
  // rewrite and delete by the prime key, and read by each of their `keys` keys.
  FileStatus prepare(sqlite3* db, std::size_t keys, bool dataView, bool output);
  void finalize();

  sqlite3_stmt* insert() const { return insert_; }
  sqlite3_stmt* update() const { return update_; }      // by the prime key
  sqlite3_stmt* remove() const { return delete_; }      // by the prime key
  sqlite3_stmt* viewNext() const { return viewNext_; }  // rows after a rowid, in stored order
  // The record of key `i`, and rows from a key on or after it, in the order of key `i`.
  sqlite3_stmt* byKey(std::size_t i) const { return byKey_[i]; }
  sqlite3_stmt* nextFrom(std::size_t i) const { return nextFrom_[i]; }
  sqlite3_stmt* nextAfter(std::size_t i) const { return nextAfter_[i]; }

 private:
  FileStatus prepareOne(sqlite3* db, const std::string& sql, sqlite3_stmt** out);

  sqlite3_stmt *insert_ = nullptr, *update_ = nullptr, *delete_ = nullptr, *viewNext_ = nullptr;
  std::vector<sqlite3_stmt*> byKey_, nextFrom_, nextAfter_;
};

// The checks of an open: the store information ("00", 9/043 where it is missing, "39" for another
// version, 9/041 for anything unsound), read into `row`; each key's unique index as the output
// build made it; no trigger or view (the handler makes none: 9/041); the file's length against its
// pages (`withoutLog`: no log can hold the missing ones).
FileStatus readMeta(sqlite3* db, RecordRow& row);
FileStatus checkIndexes(sqlite3* db, std::size_t keys);
FileStatus checkNoForeignObjects(sqlite3* db);
FileStatus checkSize(sqlite3* db, const std::string& path, bool withoutLog);

// The statements that make a new file's tables and store information for `row`'s records, with
// the prime key's index; and the one that makes key `i`'s unique index.
std::string createSql(const RecordRow& row);
std::string indexSql(std::size_t i);

}  // namespace platform::files::indexed
