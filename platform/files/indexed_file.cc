// Indexed files and their data view, stored as one SQLite database per data file.
//
//   meta(name, value)              format, version, record_length, keys ("0:16;0:2+2:3+...")
//   records(rec, k0, k1, ...)      one row per record, rowid = stored order; kN = the bytes of key N
//   records_kN                     a unique index per key, so key order is bytewise order
//
// No statement or transaction stays open between two operations, but for one case: reads by key in
// a row share a read transaction while no other process can open the file (see readKey). Read-next
// continues after the key it read last ("kN > last ORDER BY kN"), so it sees what others wrote
// meanwhile. To make long scans cheap it reads a few rows ahead (4, growing to 256); the rows read
// ahead are dropped as soon as anyone commits a change to the file (the change mark of the lock
// file), so a read-next never returns a row older than the last committed change that preceded it.
//
// Opening for output builds a private database beside the old file (BuildPlace), fills it in one
// transaction and replaces the old file at FH_CLOSE: alternate-key indexes, commit, WAL mode, the
// old file's owner and mode, fsync, the old file's log folded in, rename, fsync of the folder. What
// the build holds in memory stays within the output bound (outputBudget()) whatever the number of
// records: SQLite's cache, the fingerprints of alternate keys that refuse duplicates at the write,
// and at the close the sorter of the indexes made there.
#include <errno.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/files/keydef.h"
#include "platform/files/lock_file.h"
#include "platform/files/open_file.h"

namespace platform::files {
namespace {

constexpr const char* kFormat = "tarmik-indexed";
constexpr int kVersion = 1;
constexpr int kBusyTimeoutMs = 5000;
constexpr std::size_t kFirstBatch = 4, kMaxBatch = 256;
constexpr std::size_t kProbeRows = 4096, kNearRanks = 128;

FileStatus fromSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return kStatusOk;
    case SQLITE_CONSTRAINT:
      return kStatusDuplicate;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kStatusFileLocked;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
      return kStatusCorrupt;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kStatusNoPermission;
    default:
      return kStatusIoError;
  }
}

std::string join(const KeyDefs& keys) {
  std::string s;
  for (const auto& k : keys) {
    if (!s.empty()) s += ';';
    s += keyNotation(k);
  }
  return s;
}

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

// The smallest byte string greater than every string that begins with `p`; nullopt when none is.
std::optional<std::vector<std::uint8_t>> successor(std::vector<std::uint8_t> p) {
  while (!p.empty() && p.back() == 0xFF) p.pop_back();
  if (p.empty()) return std::nullopt;
  ++p.back();
  return p;
}

bool fileSize(const std::string& path, off_t& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  size = st.st_size;
  return true;
}

// A path as the file part of an SQLite URI.
std::string uriPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// Resets a statement when the operation that used it ends, so that no read stays open.
struct ResetOnExit {
  sqlite3_stmt* s;
  ~ResetOnExit() {
    if (s) sqlite3_reset(s);
  }
};

class IndexedFile : public OpenFile {
 public:
  IndexedFile(std::string path, bool dataView) : path_(std::move(path)), dataView_(dataView) {}

  ~IndexedFile() override {
    releaseRecordLock();
    closeDb();  // then build_ removes an unfinished build
  }

  // --- opening ------------------------------------------------------------------------------------

  FileStatus openShared(std::uint16_t op, FileControlBlock& fcb) {
    bool io = op == FH_OPEN_I_O;
    exclusive_ = fcb.FCBLockMode == LOCK_EXCLUSIVE;
    std::optional<KeyDefs> wanted;
    if (!dataView_ && fcb.FCBKeyPointer) {
      wanted = readKeyDefinitionBlock(fcb.FCBKeyPointer);
      if (!wanted) return kStatusAttributesDiffer;
    }
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return statusFromErrno(errno);
    if (!S_ISREG(st.st_mode) || st.st_size == 0) return kStatusCorrupt;
    if (::euidaccess(path_.c_str(), io ? (R_OK | W_OK) : R_OK) != 0) return statusFromErrno(errno);
    bool canWrite = ::euidaccess(path_.c_str(), W_OK) == 0;
    bool folderWritable = ::euidaccess(folderOf(path_).c_str(), W_OK) == 0;

    if (FileStatus s = lock_.open(path_, io || exclusive_); s != kStatusOk && (io || exclusive_)) return s;
    if (FileStatus s = lock_.lockFile(exclusive_); s != kStatusOk) return s;

    // SQLite reads a file in WAL mode through its log and the log's index beside it, which it
    // makes when missing. Where they cannot be made (a folder or file system the user may not
    // write), it reads the file when both are there, or, with no log, as an unchanging file where
    // nobody can change it; else the user may not read it here ("37").
    std::string uri = path_;
    bool viaUri = false;
    if (!folderWritable && !io) {
      struct stat log {}, folder {};
      struct statvfs fs {};
      bool hasLog = ::stat((path_ + "-wal").c_str(), &log) == 0 && log.st_size > 0;
      bool hasIndex = ::access((path_ + "-shm").c_str(), F_OK) == 0;
      bool readOnlyFs = ::statvfs(path_.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
      bool nobodyWrites = readOnlyFs || ((st.st_mode & 0222) == 0 && ::stat(folderOf(path_).c_str(), &folder) == 0 &&
                                         (folder.st_mode & 0222) == 0);
      if (!hasLog && nobodyWrites) {
        uri = "file:" + uriPath(path_) + "?immutable=1";
        viaUri = true;
        canWrite = false;
      } else if (!hasLog || !hasIndex) {
        return kStatusNoPermission;
      } else {
        canWrite = false;
      }
    }
    int flags = (canWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX |
                SQLITE_OPEN_EXRESCODE | (viaUri ? SQLITE_OPEN_URI : 0);
    if (int rc = sqlite3_open_v2(uri.c_str(), &db_, flags, nullptr); rc != SQLITE_OK)
      return rc == SQLITE_CANTOPEN ? (folderWritable ? kStatusIoError : kStatusNoPermission) : fromSqlite(rc);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_exec(db_, "PRAGMA synchronous=FULL; PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);

    if (FileStatus s = readMeta(); s != kStatusOk) return s;
    if (dataView_) {
      if (fcb.FCBMaxRecordLength < recordLength_) return kStatusAttributesDiffer;
    } else {
      if (fcb.FCBMaxRecordLength != recordLength_) return kStatusAttributesDiffer;
      if (wanted && *wanted != keys_) return kStatusAttributesDiffer;
    }
    if (FileStatus s = checkSize(); s != kStatusOk) return s;
    if (FileStatus s = prepareStatements(); s != kStatusOk) return s;
    shareKeyReads_ = lock_.isOpen() && lock_.soleUse();
    // Touch the right edge of the table: a file cut short usually fails here.
    sqlite3_stmt* probe = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT max(rowid) FROM records", -1, &probe, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if (rc != SQLITE_ROW) return rc == SQLITE_OK ? kStatusCorrupt : fromSqlite(rc);
    position_ = Position::FromKey;
    positionKeyId_ = 0;
    positionKey_.clear();
    return kStatusOk;
  }

  FileStatus openOutput(FileControlBlock& fcb) {
    auto keys = readKeyDefinitionBlock(fcb.FCBKeyPointer);
    recordLength_ = fcb.FCBMaxRecordLength;
    if (!keys || recordLength_ == 0) return kStatusAttributesDiffer;
    for (const auto& k : *keys)
      for (const auto& c : k)
        if (std::uint64_t{c.offset} + c.length > recordLength_) return kStatusAttributesDiffer;
    keys_ = std::move(*keys);
    exclusive_ = true;
    outputArea_ = fcb.FCBRecordPointer;
    outputAreaLength_ = std::min<std::size_t>(recordLength_, fcb.FCBMaxRecordLength);
    budget_ = outputBudget();
    if (FileStatus s = checkReplaceable(path_); s != kStatusOk) return s;
    if (FileStatus s = lock_.open(path_, true); s != kStatusOk) return s;
    if (FileStatus s = lock_.lockFile(true); s != kStatusOk) return s;

    if (FileStatus s = build_.make(path_); s != kStatusOk) return s;
    output_ = true;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW;
    if (int rc = sqlite3_open_v2(build_.file().c_str(), &db_, flags, nullptr); rc != SQLITE_OK)
      return fromSqlite(rc);
    if (!build_.namesBuiltFile()) return kStatusIoError;  // the name was swapped before SQLite opened it
    // The build file is private until the close renames it, so it needs no journal on disk and no
    // sync before the one at the close. Alternate-key indexes whose rows arrive in no useful order
    // are made at the close, from all rows at once, which costs far less than keeping them up to
    // date row by row; until then a fingerprint set per such key refuses duplicates at the write,
    // as the index would (see probe()), for as many records as half the output bound holds. A
    // small cache (a quarter of the bound, at most 16 MiB): rows and the other indexes grow at their
    // ends, fresh memory costs more than reading back a page, and the sorter of the late indexes
    // then works in runs on several threads. Pages of 8 KiB balance building (fewer, larger pages
    // are cheaper) against reading single records later (smaller pages are cheaper).
    printBudget_ = budget_ / 2;
    std::string sql =
        "PRAGMA page_size=8192; PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=MEMORY;"
        "PRAGMA synchronous=OFF; PRAGMA secure_delete=OFF; PRAGMA cache_size=-" +
        std::to_string(cacheKiB(budget_ / 4)) +
        ";"
        "BEGIN;"
        "CREATE TABLE meta(name TEXT PRIMARY KEY NOT NULL, value NOT NULL);"
        "CREATE TABLE records(rec BLOB NOT NULL";
    for (std::size_t i = 0; i < keys_.size(); ++i) sql += ", k" + std::to_string(i) + " BLOB NOT NULL";
    sql += ");";
    sql += "CREATE UNIQUE INDEX records_k0 ON records(k0);";
    sql += "INSERT INTO meta VALUES('format','" + std::string(kFormat) + "'),('version'," +
           std::to_string(kVersion) + "),('record_length'," + std::to_string(recordLength_) +
           "),('keys','" + join(keys_) + "');";
    pendingKeys_.assign(keys_.size(), FingerprintSet());
    deferred_.assign(keys_.size(), true);
    deferred_[0] = false;
    sharePrintBudget();
    probeKeys_.assign(keys_.size(), {});
    if (int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK) return fromSqlite(rc);
    return prepareStatements();
  }

  // --- closing ------------------------------------------------------------------------------------

  FileStatus close() override {
    endKeyReads();
    releaseRecordLock();
    if (!output_) {
      closeDb();
      return kStatusOk;
    }
    finalizeStatements();
    pendingKeys_.clear();
    if (FileStatus s = buildLateIndexes(); s != kStatusOk) return s;  // the destructor removes the build
    int rc = sqlite3_exec(db_, "COMMIT; PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return kStatusIoError;
    output_ = false;
    if (sqlite3_close(db_) != SQLITE_OK) return kStatusIoError;
    db_ = nullptr;
    FileStatus s = build_.replace([this] { return settleOldLog(); });
    lock_.markChanged();
    return s;
  }

  // --- reading ------------------------------------------------------------------------------------

  FileStatus readNext(FileControlBlock& fcb) override {
    endKeyReads();
    if (position_ == Position::None || position_ == Position::End) return kStatusNoPosition;
    if (bufferPos_ >= bufferCount_ || lock_.changeMark() != bufferMark_) {
      if (FileStatus s = fill(); s != kStatusOk) return s;
      if (bufferCount_ == 0) {
        position_ = Position::End;
        return kStatusEnd;
      }
    }
    std::size_t i = bufferPos_++;
    deliver(fcb, &bufferRecords_[i * recordLength_]);
    if (dataView_) {
      lastRowid_ = bufferRowids_[i];
    } else {
      position_ = Position::AfterKey;
      const std::uint8_t* k = &bufferKeys_[i * bufferKeyLength_];
      positionKey_.assign(k, k + bufferKeyLength_);
    }
    return kStatusOk;
  }

  // Each read in a transaction of its own costs SQLite, besides the lookup, a lock and an unlock of
  // the log's read mark and a stat of the file: system calls that take several times as long as
  // the lookup, which dominates a program that checks every record of one file against another.
  // So while no other process can open the file (it is open exclusively, or this process holds
  // it), reads by key in a row share one read transaction; no other process then keeps the log
  // from being reset meanwhile. Every committed change, by whichever control block, moves the
  // change mark: a read that finds the mark moved ends the transaction and starts a fresh one, so
  // it never returns a record older than the last committed change. Every other operation ends the
  // transaction first.
  //
  // In I-O mode the record is read under its lock: a read by the prime key takes the lock first; a
  // read by another key locks the prime key of the record it found and reads again, until the
  // record read under the lock is the one locked. So a rewrite after the read can never overwrite
  // a change it did not see.
  FileStatus readKey(FileControlBlock& fcb) override {
    if (dataView_) return kStatusNotAllowedRead;
    if (fcb.FCBKeyId >= keys_.size() || !fcb.FCBRecordPointer) return kStatusIoError;
    restart();
    std::uint16_t id = fcb.FCBKeyId;
    auto key = extractKey(area(fcb), keys_[id]);
    bool locking = openMode == OPEN_I_O;
    bool lockRefused = false;
    if (locking && id == 0) {
      auto offset = LockFile::recordOffset(key);
      if (lock_.tryLockRecord(offset))
        heldLock_ = offset;
      else
        lockRefused = true;  // 9/068, or "23" when there is no such record
    }
    sqlite3_stmt* s = byKey_[id];
    for (int attempt = 0;; ++attempt) {
      if (inKeyReads_ && lock_.changeMark() != keyReadsMark_) endKeyReads();
      if (!inKeyReads_ && shareKeyReads_) {
        keyReadsMark_ = lock_.changeMark();  // before the transaction sees the file: a change between moves it
        inKeyReads_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
      }
      ResetOnExit reset{s};
      sqlite3_bind_blob(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) {
        releaseRecordLock();
        position_ = Position::None;
        return kStatusNotFound;
      }
      if (rc != SQLITE_ROW) {
        releaseRecordLock();
        endKeyReads();
        return fromSqlite(rc);
      }
      if (!validRow(s, 0)) {
        releaseRecordLock();
        return kStatusCorrupt;
      }
      if (lockRefused) return kStatusRecordLocked;
      auto rec = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 0));
      if (locking && id != 0) {
        auto offset = LockFile::recordOffset(extractKey({rec, recordLength_}, keys_[0]));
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

  FileStatus start(std::uint16_t op, FileControlBlock& fcb) override {
    endKeyReads();
    if (dataView_) return kStatusNotAllowedRead;
    if (fcb.FCBKeyId >= keys_.size() || !fcb.FCBRecordPointer) return kStatusIoError;
    restart();
    std::uint16_t id = fcb.FCBKeyId;
    auto key = extractKey(area(fcb), keys_[id]);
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
    batch_ = 1;
    FileStatus s = fill();
    if (s != kStatusOk) {
      position_ = Position::None;
      return s;
    }
    bool found = bufferCount_ > 0;
    if (found && op == FH_START_EQUAL) found = std::equal(key.begin(), key.end(), bufferKeys_.begin());
    if (!found) {
      dropBuffer();
      position_ = Position::None;
      return kStatusNotFound;
    }
    return kStatusOk;
  }

  // --- changing -----------------------------------------------------------------------------------

  FileStatus write(FileControlBlock& fcb) override {
    endKeyReads();
    if (dataView_) return kStatusNotAllowedWrite;
    if (!fcb.FCBRecordPointer) return kStatusIoError;
    restart();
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
    } else {
      lock_.markChanged();
    }
    return kStatusOk;
  }

  FileStatus rewrite(FileControlBlock& fcb) override { return change(fcb, update_); }
  FileStatus erase(FileControlBlock& fcb) override { return change(fcb, delete_); }

  std::uint32_t recordLength() const { return recordLength_; }
  const KeyDefs& keys() const { return keys_; }

  void releaseRecordLock() override {
    if (heldLock_) lock_.unlockRecord(*heldLock_);
    heldLock_.reset();
  }

 private:
  enum class Position { None, FromKey, AfterKey, End };

  std::span<const std::uint8_t> area(const FileControlBlock& fcb) const {
    return {fcb.FCBRecordPointer, std::min<std::size_t>(recordLength_, fcb.FCBMaxRecordLength)};
  }

  void deliver(FileControlBlock& fcb, const std::uint8_t* rec) {
    if (fcb.FCBRecordPointer)
      std::memcpy(fcb.FCBRecordPointer, rec, std::min<std::size_t>(recordLength_, fcb.FCBMaxRecordLength));
    fcb.FCBRecordLength = static_cast<std::uint16_t>(recordLength_);
  }

  bool validRow(sqlite3_stmt* s, int column) const {
    return sqlite3_column_type(s, column) == SQLITE_BLOB &&
           static_cast<std::size_t>(sqlite3_column_bytes(s, column)) == recordLength_;
  }

  // Binds the record at `recParam` and its keys from `firstKeyParam` on.
  void bindRecord(sqlite3_stmt* s, std::span<const std::uint8_t> rec, int recParam, int firstKeyParam) {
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
  std::span<const std::uint8_t> keyBytes(std::size_t i) const {
    std::size_t at = 0;
    for (std::size_t j = 0; j < i; ++j) at += keyLength(keys_[j]);
    return {&keyScratch_[at], keyLength(keys_[i])};
  }

  static std::uint64_t fingerprint(std::span<const std::uint8_t> key) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ key.size();
    for (auto b : key) h = (h ^ b) * 0x100000001B3ULL;
    h ^= h >> 33;  // spread FNV's weak high bits
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return h;
  }

  // Whether a row of the build file has `key` as key `i` (no index yet: a scan, needed only when
  // two fingerprints meet). SQLITE_ROW when it has, SQLITE_DONE when not.
  int keyExists(std::size_t i, std::span<const std::uint8_t> key) {
    std::string sql = "SELECT 1 FROM records WHERE k" + std::to_string(i) + "=?1 LIMIT 1";
    sqlite3_stmt* q = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &q, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_blob(q, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      rc = sqlite3_step(q);
    }
    sqlite3_finalize(q);
    return rc;
  }

  // Output: the first rows show which alternate keys arrive nearly in order (they share a leading
  // part with the prime key, say). Those get their index at once, since keeping it up to date costs
  // little when each row lands beside the one before; the others wait for the close.
  void probe() {
    for (std::size_t i = 1; i < keys_.size(); ++i) {
      if (!deferred_[i]) continue;
      auto key = keyBytes(i);
      probeKeys_[i].insert(probeKeys_[i].end(), key.begin(), key.end());
    }
    if (++probed_ < kProbeRows) return;
    for (std::size_t i = 1; i < keys_.size(); ++i) {
      if (!deferred_[i]) continue;
      std::size_t len = keyLength(keys_[i]);
      // How far apart in key order two rows written one after the other lie, on average, among the
      // first rows and among four times as many: a key whose rows land beside each other keeps that
      // distance as the file grows; one whose rows scatter (even over a few hundred neighbours) does not.
      double small = meanDistance(probeKeys_[i].data(), len, kProbeRows / 4);
      double large = meanDistance(probeKeys_[i].data(), len, kProbeRows);
      probeKeys_[i].clear();
      probeKeys_[i].shrink_to_fit();
      if (large > 2 * small + 1 || large > kNearRanks) continue;
      std::string sql = "CREATE UNIQUE INDEX records_k" + std::to_string(i) + " ON records(k" + std::to_string(i) + ")";
      if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
        deferred_[i] = false;
        pendingKeys_[i] = FingerprintSet();
      }
    }
    sharePrintBudget();
  }

  // SQLite's cache size in KiB for `bytes` of the bound: at most 16 MiB, at least 64 KiB.
  static std::size_t cacheKiB(std::size_t bytes) { return std::clamp<std::size_t>(bytes >> 10, 64, 16384); }

  // The fingerprint sets of the keys still waiting for the close share half the bound equally:
  // each may grow to the largest power of two of slots that fits its share.
  void sharePrintBudget() {
    std::size_t waiting = static_cast<std::size_t>(std::count(deferred_.begin(), deferred_.end(), true));
    std::size_t share = printBudget_ / std::max<std::size_t>(waiting, 1) / sizeof(std::uint64_t);
    printSlots_ = 16;
    while (printSlots_ * 2 <= share) printSlots_ *= 2;
  }

  // The close makes the indexes that waited, one at a time so that a duplicate names its key. The
  // sorter that builds one keeps a run of the cache's size (at least 2 MiB) in memory per thread
  // and one more: cache and threads are chosen so that cache and runs take three quarters of the
  // bound at most. A duplicate key fails the close with "22" and leaves in the record area the
  // record written later of two that share it; the build file is then dropped.
  FileStatus buildLateIndexes() {
    std::size_t cache = cacheKiB(budget_ / 8), run = std::max<std::size_t>(cache << 10, 2 << 20);
    std::size_t runs = budget_ * 3 / 4 / run;  // the cache counts as one more run
    std::size_t threads = std::min<std::size_t>(runs > 2 ? runs - 2 : 0, 4);
    std::string sql = "PRAGMA cache_size=-" + std::to_string(cache) + "; PRAGMA threads=" + std::to_string(threads);
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return kStatusIoError;
    for (std::size_t i = 1; i < keys_.size(); ++i) {
      if (!deferred_[i]) continue;
      std::string k = "k" + std::to_string(i);
      int rc = sqlite3_exec(db_, ("CREATE UNIQUE INDEX records_" + k + " ON records(" + k + ")").c_str(), nullptr,
                            nullptr, nullptr);
      if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
        showLaterDuplicate(k);
        return kStatusDuplicate;
      }
      if (rc != SQLITE_OK) return kStatusIoError;
      deferred_[i] = false;
    }
    return kStatusOk;
  }

  // Copies into the record area the record written last of those that share a value of column `k`.
  void showLaterDuplicate(const std::string& k) {
    std::string sql = "SELECT rec FROM records WHERE " + k + " = (SELECT " + k + " FROM records GROUP BY " + k +
                      " HAVING count(*) > 1 LIMIT 1) ORDER BY rowid DESC LIMIT 1";
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW &&
        validRow(q, 0) && outputArea_)
      std::memcpy(outputArea_, sqlite3_column_blob(q, 0), outputAreaLength_);
    sqlite3_finalize(q);
  }

  // The mean distance in key order between consecutive ones of the first `n` keys of `len` bytes.
  static double meanDistance(const std::uint8_t* k, std::size_t len, std::size_t n) {
    std::vector<std::uint32_t> order(n), rank(n);
    for (std::uint32_t j = 0; j < n; ++j) order[j] = j;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return std::memcmp(k + a * len, k + b * len, len) < 0; });
    for (std::uint32_t j = 0; j < n; ++j) rank[order[j]] = j;
    double sum = 0;
    for (std::size_t j = 1; j < n; ++j) sum += rank[j] > rank[j - 1] ? rank[j] - rank[j - 1] : rank[j - 1] - rank[j];
    return n > 1 ? sum / static_cast<double>(n - 1) : 0;
  }

  // A set of 64-bit fingerprints: open addressing, linear probing, 0 = empty.
  class FingerprintSet {
   public:
    bool contains(std::uint64_t v) const {
      if (slots_.empty()) return false;
      v = v ? v : 1;
      for (std::size_t i = v & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i] == v) return true;
        if (slots_[i] == 0) return false;
      }
    }
    // Adds `v`, growing up to `maxSlots` slots (a power of two); a set that has reached them takes
    // no more once three quarters full, and the keys it leaves out are checked at the close.
    void insert(std::uint64_t v, std::size_t maxSlots) {
      if ((count_ + 1) * 2 > slots_.size()) {
        if (slots_.empty() || slots_.size() * 2 <= maxSlots)
          grow(maxSlots);
        else if ((count_ + 1) * 4 > slots_.size() * 3)
          return;
      }
      v = v ? v : 1;
      for (std::size_t i = v & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i] == v) return;
        if (slots_[i] == 0) {
          slots_[i] = v;
          ++count_;
          return;
        }
      }
    }

   private:
    void grow(std::size_t maxSlots) {
      std::vector<std::uint64_t> old = std::move(slots_);
      slots_.assign(old.empty() ? std::clamp<std::size_t>(maxSlots, 16, 1024) : old.size() * 2, 0);
      count_ = 0;
      for (auto v : old)
        if (v) insert(v, slots_.size());
    }
    std::vector<std::uint64_t> slots_;
    std::size_t count_ = 0;
  };

  // Rewrite or delete of the record with the prime key of the record area.
  FileStatus change(FileControlBlock& fcb, sqlite3_stmt* s) {
    endKeyReads();
    if (dataView_ || !s) return kStatusNotAllowedRewrite;
    if (!fcb.FCBRecordPointer) return kStatusIoError;
    restart();
    auto rec = area(fcb);
    auto offset = LockFile::recordOffset(extractKey(rec, keys_[0]));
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
      else if (sqlite3_changes(db_) == 0)
        result = kStatusNotFound;
      else
        result = kStatusOk;
    }
    if (result == kStatusOk) lock_.markChanged();
    releaseRecordLock();
    return result;
  }

  // Reads the next rows after the position into the read-ahead buffer.
  FileStatus fill() {
    dropBuffer();
    bufferMark_ = lock_.changeMark();
    bool canReadAhead = lock_.isOpen();  // else no one could tell this reader of a change
    std::size_t limit = canReadAhead ? batch_ : 1;
    batch_ = std::min(kMaxBatch, batch_ < kFirstBatch ? kFirstBatch : batch_ * 4);
    sqlite3_stmt* s;
    if (dataView_) {
      s = viewNext_;
      sqlite3_bind_int64(s, 1, lastRowid_);
      bufferKeyLength_ = 0;
    } else {
      s = position_ == Position::AfterKey ? nextAfter_[positionKeyId_] : nextFrom_[positionKeyId_];
      if (positionKey_.empty())
        sqlite3_bind_zeroblob(s, 1, 0);  // every key is at least the empty one
      else
        sqlite3_bind_blob(s, 1, positionKey_.data(), static_cast<int>(positionKey_.size()), SQLITE_STATIC);
      bufferKeyLength_ = keyLength(keys_[positionKeyId_]);
    }
    sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(limit));
    ResetOnExit reset{s};
    bufferRecords_.resize(limit * recordLength_);
    bufferKeys_.resize(limit * bufferKeyLength_);
    bufferRowids_.resize(limit);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      if (!validRow(s, 1) ||
          (!dataView_ && static_cast<std::size_t>(sqlite3_column_bytes(s, 2)) != bufferKeyLength_)) {
        dropBuffer();
        return kStatusCorrupt;
      }
      std::memcpy(&bufferRecords_[bufferCount_ * recordLength_], sqlite3_column_blob(s, 1), recordLength_);
      if (!dataView_)
        std::memcpy(&bufferKeys_[bufferCount_ * bufferKeyLength_], sqlite3_column_blob(s, 2), bufferKeyLength_);
      bufferRowids_[bufferCount_] = sqlite3_column_int64(s, 0);
      ++bufferCount_;
    }
    if (rc != SQLITE_DONE) {
      dropBuffer();
      return fromSqlite(rc);
    }
    return kStatusOk;
  }

  void dropBuffer() { bufferCount_ = bufferPos_ = 0; }

  // A new position or a change of our own: read ahead little again.
  void restart() {
    dropBuffer();
    batch_ = kFirstBatch;
  }

  FileStatus readMeta() {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT name, value FROM meta", -1, &s, nullptr);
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
  FileStatus checkSize() {
    sqlite3_int64 pages = 0, pageSize = 0;
    for (auto [sql, out] : {std::pair{"PRAGMA page_count", &pages}, std::pair{"PRAGMA page_size", &pageSize}}) {
      sqlite3_stmt* s = nullptr;
      int rc = sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) *out = sqlite3_column_int64(s, 0);
      sqlite3_finalize(s);
      if (rc != SQLITE_ROW) return fromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
    }
    off_t size = 0, logSize = 0;
    if (!fileSize(path_, size)) return kStatusIoError;
    bool logHasPages = fileSize(path_ + "-wal", logSize) && logSize > 32;
    if (!logHasPages && size < pages * pageSize) return kStatusCorrupt;
    return kStatusOk;
  }

  FileStatus prepare(const std::string& sql, sqlite3_stmt** out) {
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
    if (rc == SQLITE_OK) return kStatusOk;
    return (rc & 0xFF) == SQLITE_ERROR ? kStatusCorrupt : fromSqlite(rc);  // a table or column missing
  }

  FileStatus prepareStatements() {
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

  void finalizeStatements() {
    for (auto* s : {insert_, update_, delete_, viewNext_}) sqlite3_finalize(s);
    insert_ = update_ = delete_ = viewNext_ = nullptr;
    for (auto* v : {&byKey_, &nextFrom_, &nextAfter_}) {
      for (auto* s : *v) sqlite3_finalize(s);
      v->clear();
    }
  }

  // Ends the read transaction that reads by key share, if one is open (an error may have ended it).
  void endKeyReads() {
    if (!inKeyReads_) return;
    inKeyReads_ = false;
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }

  void closeDb() {
    endKeyReads();
    finalizeStatements();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  // Before the new file takes the old one's name, a log that the old file left (a holder was
  // killed) is folded into it, so that it can never be replayed onto the new file. The log is
  // removed only once every frame of it is written back; else the close fails and leaves the old
  // file and its log as they were, since the log may hold committed records.
  FileStatus settleOldLog() {
    off_t size = 0;
    if (fileSize(path_ + "-wal", size) && size > 0) {
      if (testing::stepFails(testing::Step::FoldLog)) return kStatusIoError;
      sqlite3* old = nullptr;
      int rc = sqlite3_open_v2(path_.c_str(), &old, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                               nullptr);
      int busy = -1, log = -1, done = -2;
      if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(old, kBusyTimeoutMs);
        rc = sqlite3_wal_checkpoint_v2(old, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done);
        busy = rc == SQLITE_BUSY ? 1 : 0;
      }
      if (sqlite3_close(old) != SQLITE_OK) rc = SQLITE_ERROR;
      if (rc != SQLITE_OK || busy != 0 || log != done) return rc == SQLITE_OK ? kStatusIoError : fromSqlite(rc);
      if (fileSize(path_ + "-wal", size) && size > 0) return kStatusIoError;
    }
    if ((::unlink((path_ + "-wal").c_str()) != 0 && errno != ENOENT) ||
        (::unlink((path_ + "-shm").c_str()) != 0 && errno != ENOENT))
      return kStatusIoError;
    return kStatusOk;
  }

  std::string path_;
  bool dataView_;
  bool output_ = false;
  bool exclusive_ = false;
  LockFile lock_;
  BuildPlace build_;  // output only
  sqlite3* db_ = nullptr;
  std::uint32_t recordLength_ = 0;
  KeyDefs keys_;

  sqlite3_stmt *insert_ = nullptr, *update_ = nullptr, *delete_ = nullptr, *viewNext_ = nullptr;
  std::vector<sqlite3_stmt*> byKey_, nextFrom_, nextAfter_;

  Position position_ = Position::None;
  std::uint16_t positionKeyId_ = 0;
  std::vector<std::uint8_t> positionKey_;
  sqlite3_int64 lastRowid_ = 0;

  std::vector<std::uint8_t> bufferRecords_, bufferKeys_;
  std::vector<sqlite3_int64> bufferRowids_;
  std::size_t bufferCount_ = 0, bufferPos_ = 0, bufferKeyLength_ = 0, batch_ = kFirstBatch;
  std::uint64_t bufferMark_ = 0;

  std::optional<std::uint64_t> heldLock_;
  // Reads by key in a row may share a read transaction (see readKey): whether they may, whether one
  // is open, and the change mark when it began.
  bool shareKeyReads_ = false, inKeyReads_ = false;
  std::uint64_t keyReadsMark_ = 0;
  // Output only: which alternate indexes wait for the close, the keys they have seen so far, and
  // the first rows' keys that decide which of them need not wait.
  std::vector<FingerprintSet> pendingKeys_;
  std::vector<bool> deferred_;
  // The output bound, the part of it for fingerprints, the slots each set may grow to, and the
  // record area that a duplicate found at the close is shown in.
  std::size_t budget_ = 0, printBudget_ = 0, printSlots_ = 16;
  std::uint8_t* outputArea_ = nullptr;
  std::size_t outputAreaLength_ = 0;
  std::vector<std::vector<std::uint8_t>> probeKeys_;
  std::size_t probed_ = 0;
  std::vector<std::uint8_t> keyScratch_, recScratch_;
  std::vector<std::uint64_t> printScratch_;
};

}  // namespace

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
