/*
 * Reads and checks the store information of an indexed file kept as one SQLite database, builds
 * the SQL that creates such a store, and binds records to its prepared statements. readMeta fills
 * a RecordRow with the record length and key definitions; checkIndexes, checkNoForeignObjects and
 * checkSize then test the rest of the schema and the file. StoreStatements::prepare numbers its
 * parameters to match RecordRow::bind: the record at ?1 and key N at ?N+2. RecordRow binds its own
 * scratch buffers without copying, so bound bytes hold only until its next bind.
 */
#include "platform/files/store_format.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/files/store_sqlite.h"

namespace platform::files::indexed {

namespace {

constexpr const char* kFormat = "tarmik-indexed";
constexpr int kVersion = 1;

// Joins each key's notation with ';', e.g. keys "0:16" and "0:2+2:3" give "0:16;0:2+2:3"; split
// undoes it.
std::string join(const KeyDefs& keys) {
  std::string s;
  for (const auto& k : keys) {
    if (!s.empty()) s += ';';
    s += keyNotation(k);
  }
  return s;
}

// Every ';' starts a new part, so "a;;b" gives three parts and empty text gives one empty part;
// parseKeys decides whether they are valid.
std::optional<KeyDefs> split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (true) {
    auto semi = text.find(';', at);
    parts.push_back(text.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  return parseKeys(parts);
}

}  // namespace

FileStatus readMeta(sqlite3* db, RecordRow& row) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT name, value FROM meta", -1, &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    // A failed prepare with the primary code SQLITE_ERROR is read as a missing meta table: no
    // store information rather than an I/O error.
    if ((rc & 0xFF) == SQLITE_ERROR) return kStatusNoStoreInfo;  // no such table
    return fromSqlite(rc);
  }
  std::string format, keys;
  long long version = -1, length = -1;
  // Names not listed are ignored; a repeated name keeps its last value. The -1 and empty starting
  // values mark an entry as missing.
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
  // A record is 1 to 65535 bytes long.
  if (!parsed || length <= 0 || length > 0xFFFF) return kStatusCorrupt;
  // The row keeps these values even when a key check below returns corrupt.
  row.setLength(static_cast<std::uint32_t>(length));
  row.setKeys(std::move(*parsed));
  // Each key component must lie inside the record; the 64-bit sum cannot overflow. With length 80,
  // offset 78 and length 3, 81 > 80 is corrupt.
  for (const auto& k : row.keys())
    for (const auto& c : k)
      if (std::uint64_t{c.offset} + c.length > row.length()) return kStatusCorrupt;
  return kStatusOk;
}

// Each key has its unique index as the output build made it: on exactly its column, ascending,
// bytewise, over every row. Without it duplicates would get in, or reads by that key would scan.
FileStatus checkIndexes(sqlite3* db, std::size_t keys) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(
      db,
      "SELECT il.\"unique\", il.partial, (SELECT count(*) FROM pragma_index_xinfo(il.name) WHERE key),"
      " (SELECT name || ' ' || \"desc\" || ' ' || coll FROM pragma_index_xinfo(il.name) WHERE key AND seqno = 0)"
      " FROM pragma_index_list('records') AS il WHERE il.name = ?1",
      -1, &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    return fromSqlite(rc);
  }
  FileStatus result = kStatusOk;
  for (std::size_t i = 0; i < keys && result == kStatusOk; ++i) {
    // The fourth column must read "k0 0 BINARY" for key 0: column k0, not descending, bytewise
    // collation.
    std::string name = "records_k" + std::to_string(i), column = "k" + std::to_string(i) + " 0 BINARY";
    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      auto text = reinterpret_cast<const char*>(sqlite3_column_text(s, 3));
      // Unique, not partial, and exactly one key column.
      bool sound = sqlite3_column_int(s, 0) == 1 && sqlite3_column_int(s, 1) == 0 && sqlite3_column_int(s, 2) == 1 &&
                   text && column == text;
      if (!sound) result = kStatusCorrupt;
    } else {
      // No row means no index of that name.
      result = rc == SQLITE_DONE ? kStatusCorrupt : fromSqlite(rc);  // no such index
    }
    // Reset so the next key can rebind and step the same statement.
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  return result;
}

// The handler makes no trigger and no view; one in the store would act on the records behind its
// back (a trigger that deletes what a write adds, say).
FileStatus checkNoForeignObjects(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')", -1, &s, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(s);
  bool none = rc == SQLITE_ROW && sqlite3_column_int(s, 0) == 0;
  sqlite3_finalize(s);
  // A count query that yields no row is treated as corruption.
  if (rc != SQLITE_ROW) return fromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
  return none ? kStatusOk : kStatusCorrupt;
}

// A file shorter than its pages, with no log that could hold the missing ones, was cut short.
FileStatus checkSize(sqlite3* db, const std::string& path, bool withoutLog) {
  sqlite3_int64 pages = 0, pageSize = 0;
  // Reads the page count and the page size the same way; any failure ends the check.
  for (auto [sql, out] : {std::pair{"PRAGMA page_count", &pages}, std::pair{"PRAGMA page_size", &pageSize}}) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) *out = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW) return fromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
  }
  off_t size = 0, logSize = 0;
  if (!fileSize(path, size)) return kStatusIoError;
  // A log of 32 bytes or less is only its header and holds no frames.
  bool logHasPages = !withoutLog && fileSize(path + "-wal", logSize) && logSize > 32;
  // With 10 pages of 4096 bytes the file needs 40960 bytes; 36864 bytes is corrupt unless the log
  // holds frames.
  if (!logHasPages && size < pages * pageSize) return kStatusCorrupt;
  return kStatusOk;
}

std::string createSql(const RecordRow& row) {
  std::string sql =
      "CREATE TABLE meta(name TEXT PRIMARY KEY NOT NULL, value NOT NULL);"
      "CREATE TABLE records(rec BLOB NOT NULL";
  // One NOT NULL column kN per key, after the record column.
  for (std::size_t i = 0; i < row.keys().size(); ++i) sql += ", k" + std::to_string(i) + " BLOB NOT NULL";
  sql += ");";
  // Only the prime key's index is made here; the other keys get theirs from indexSql.
  sql += indexSql(0) + ";";
  sql += "INSERT INTO meta VALUES('format','" + std::string(kFormat) + "'),('version'," +
         std::to_string(kVersion) + "),('record_length'," + std::to_string(row.length()) +
         "),('keys','" + join(row.keys()) + "');";
  return sql;
}

std::string indexSql(std::size_t i) {
  return "CREATE UNIQUE INDEX records_k" + std::to_string(i) + " ON records(k" + std::to_string(i) + ")";
}

void RecordRow::bind(sqlite3_stmt* s, std::span<const std::uint8_t> rec, int recParam, int firstKeyParam) {
  std::size_t total = 0;
  // The key buffer holds all keys one after another: keys "0:16" and "0:2+2:3" take 16 + 5 = 21
  // bytes, key 1 at bytes 16 to 20.
  for (const auto& k : keys_) total += keyLength(k);
  keyScratch_.resize(total);
  const std::uint8_t* full = rec.data();
  // A longer rec is bound only up to length_ bytes.
  if (rec.size() < length_) {  // a short record area: the rest of the record is X'00'
    recScratch_.assign(length_, 0);
    std::copy(rec.begin(), rec.end(), recScratch_.begin());
    full = recScratch_.data();
  }
  // SQLITE_STATIC: rec or recScratch_ must stay alive and unchanged until the statement has run.
  sqlite3_bind_blob(s, recParam, full, static_cast<int>(length_), SQLITE_STATIC);
  std::size_t at = 0;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    std::size_t start = at;
    for (const auto& c : keys_[i]) {
      // readMeta has checked that each component lies within length_ bytes.
      std::memcpy(&keyScratch_[at], full + c.offset, c.length);
      at += c.length;
    }
    sqlite3_bind_blob(s, firstKeyParam + static_cast<int>(i), &keyScratch_[start],
                      static_cast<int>(at - start), SQLITE_STATIC);
  }
}

std::span<const std::uint8_t> RecordRow::key(std::size_t i) const {
  std::size_t at = 0;
  // Key i starts after the lengths of all keys before it, the layout bind wrote.
  for (std::size_t j = 0; j < i; ++j) at += keyLength(keys_[j]);
  return {&keyScratch_[at], keyLength(keys_[i])};
}

void RecordRow::bindKey(sqlite3_stmt* s, int param, const std::vector<std::uint8_t>& key) {
  // The copy keeps the statically bound bytes alive after the caller's vector is gone; it also
  // replaces the keys of the last bind.
  keyScratch_ = key;
  sqlite3_bind_blob(s, param, keyScratch_.data(), static_cast<int>(keyScratch_.size()), SQLITE_STATIC);
}

FileStatus StoreStatements::prepareOne(sqlite3* db, const std::string& sql, sqlite3_stmt** out) {
  int rc = sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
  if (rc == SQLITE_OK) return kStatusOk;
  // SQLITE_ERROR at prepare means the schema lacks a table or column the statement names.
  return (rc & 0xFF) == SQLITE_ERROR ? kStatusCorrupt : fromSqlite(rc);  // a table or column missing
}

FileStatus StoreStatements::prepare(sqlite3* db, std::size_t keys, bool dataView, bool output) {
  if (dataView)
    return prepareOne(db, "SELECT rowid, rec FROM records WHERE rowid > ?1 ORDER BY rowid LIMIT ?2", &viewNext_);
  // For two keys: columns "rec, k0, k1", parameters "?1, ?2, ?3", sets "rec=?1, k1=?3". k0 is left
  // out of the sets because it is the WHERE key (?2).
  std::string cols = "rec", params = "?1", sets = "rec=?1";
  for (std::size_t i = 0; i < keys; ++i) {
    std::string k = "k" + std::to_string(i), p = "?" + std::to_string(i + 2);
    cols += ", " + k;
    params += ", " + p;
    if (i > 0) sets += ", " + k + "=" + p;
  }
  if (FileStatus s = prepareOne(db, "INSERT INTO records(" + cols + ") VALUES(" + params + ")", &insert_); s != kStatusOk)
    return s;
  // An output build needs only the insert.
  if (output) return kStatusOk;
  if (FileStatus s = prepareOne(db, "UPDATE records SET " + sets + " WHERE k0=?2", &update_); s != kStatusOk) return s;
  if (FileStatus s = prepareOne(db, "DELETE FROM records WHERE k0=?1", &delete_); s != kStatusOk) return s;
  // Sized to the key count, so byKey, nextFrom and nextAfter can be indexed for each key below it.
  byKey_.assign(keys, nullptr);
  nextFrom_.assign(keys, nullptr);
  nextAfter_.assign(keys, nullptr);
  for (std::size_t i = 0; i < keys; ++i) {
    std::string k = "k" + std::to_string(i);
    if (FileStatus s = prepareOne(db, "SELECT rec FROM records WHERE " + k + "=?1", &byKey_[i]); s != kStatusOk) return s;
    // Reads up to ?2 rows whose key is at or after ?1 in key order; nextAfter below starts
    // strictly after ?1.
    if (FileStatus s = prepareOne(db, "SELECT rowid, rec, " + k + " FROM records WHERE " + k + ">=?1 ORDER BY " + k +
                                   " LIMIT ?2",
                               &nextFrom_[i]);
        s != kStatusOk)
      return s;
    if (FileStatus s = prepareOne(db, "SELECT rowid, rec, " + k + " FROM records WHERE " + k + ">?1 ORDER BY " + k +
                                   " LIMIT ?2",
                               &nextAfter_[i]);
        s != kStatusOk)
      return s;
  }
  return kStatusOk;
}

void StoreStatements::finalize() {
  // sqlite3_finalize on a null statement does nothing, so statements that were never prepared need
  // no check.
  for (auto* s : {insert_, update_, delete_, viewNext_}) sqlite3_finalize(s);
  // Nulling the pointers keeps a second finalize, as from the destructor after an explicit call,
  // from finalizing twice.
  insert_ = update_ = delete_ = viewNext_ = nullptr;
  for (auto* v : {&byKey_, &nextFrom_, &nextAfter_}) {
    for (auto* s : *v) sqlite3_finalize(s);
    v->clear();
  }
}

}  // namespace platform::files::indexed
