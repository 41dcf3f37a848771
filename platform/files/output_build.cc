#include "platform/files/output_build.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "platform/files/store_sqlite.h"

namespace platform::files::indexed {

namespace {

constexpr std::size_t kProbeRows = 4096, kNearRanks = 128;

// SQLite's cache size in KiB for `bytes` of the bound: at most 16 MiB, at least 64 KiB.
std::size_t cacheKiB(std::size_t bytes) { return std::clamp<std::size_t>(bytes >> 10, 64, 16384); }

std::uint64_t fingerprint(std::span<const std::uint8_t> key) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ key.size();
  for (auto b : key) h = (h ^ b) * 0x100000001B3ULL;
  h ^= h >> 33;  // spread FNV's weak high bits
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  return h;
}

// The mean distance in key order between consecutive ones of the first `n` keys of `len` bytes.
double meanDistance(const std::uint8_t* k, std::size_t len, std::size_t n) {
  std::vector<std::uint32_t> order(n), rank(n);
  for (std::uint32_t j = 0; j < n; ++j) order[j] = j;
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return std::memcmp(k + a * len, k + b * len, len) < 0; });
  for (std::uint32_t j = 0; j < n; ++j) rank[order[j]] = j;
  double sum = 0;
  for (std::size_t j = 1; j < n; ++j) sum += rank[j] > rank[j - 1] ? rank[j] - rank[j - 1] : rank[j - 1] - rank[j];
  return n > 1 ? sum / static_cast<double>(n - 1) : 0;
}

}  // namespace

// Every alternate key waits for the close until the probe says otherwise; the fingerprints of the
// waiting keys refuse duplicates for as many records as half the bound holds.
void OutputBuild::start(std::uint8_t* area, std::size_t areaLength, std::size_t budget) {
  area_ = area;
  areaLength_ = areaLength;
  budget_ = budget;
  printBudget_ = budget_ / 2;
  pendingKeys_.assign(row_.keys().size(), FingerprintSet());
  deferred_.assign(row_.keys().size(), true);
  deferred_[0] = false;
  sharePrintBudget();
  probeKeys_.assign(row_.keys().size(), {});
}

// The build file is private until the close renames it, so it needs no journal on disk and no
// sync before the one at the close. A small cache (a quarter of the bound, at most 16 MiB): rows
// and the other indexes grow at their ends, fresh memory costs more than reading back a page, and
// the sorter of the late indexes then works in runs on several threads. Pages of 8 KiB balance
// building (fewer, larger pages are cheaper) against reading single records later (smaller pages
// are cheaper).
std::string OutputBuild::settings() const {
  return "PRAGMA page_size=8192; PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=MEMORY;"
         "PRAGMA synchronous=OFF; PRAGMA secure_delete=OFF; PRAGMA cache_size=-" +
         std::to_string(cacheKiB(budget_ / 4)) + ";";
}

FileStatus OutputBuild::check() {
  prints_.assign(row_.keys().size(), 0);
  for (std::size_t i = 1; i < row_.keys().size(); ++i) {
    if (!deferred_[i]) continue;
    auto key = row_.key(i);
    prints_[i] = fingerprint(key);
    if (pendingKeys_[i].contains(prints_[i])) {
      int found = keyExists(i, key);
      if (found != SQLITE_DONE) return found == SQLITE_ROW ? kStatusDuplicate : fromSqlite(found);
    }
  }
  return kStatusOk;
}

void OutputBuild::added() {
  for (std::size_t i = 1; i < row_.keys().size(); ++i)
    if (deferred_[i]) pendingKeys_[i].insert(prints_[i], printSlots_);
  if (probed_ < kProbeRows) probe();
}

// Whether a row of the build file has `key` as key `i` (no index yet: a scan, needed only when
// two fingerprints meet). SQLITE_ROW when it has, SQLITE_DONE when not.
int OutputBuild::keyExists(std::size_t i, std::span<const std::uint8_t> key) {
  std::string sql = "SELECT 1 FROM records WHERE k" + std::to_string(i) + "=?1 LIMIT 1";
  sqlite3_stmt* q = nullptr;
  int rc = sqlite3_prepare_v2(conn_.db(), sql.c_str(), -1, &q, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_blob(q, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(q);
  }
  sqlite3_finalize(q);
  return rc;
}

// The first rows show which alternate keys arrive nearly in order (they share a leading part with
// the prime key, say). Those get their index at once, since keeping it up to date costs little
// when each row lands beside the one before; the others wait for the close.
void OutputBuild::probe() {
  for (std::size_t i = 1; i < row_.keys().size(); ++i) {
    if (!deferred_[i]) continue;
    auto key = row_.key(i);
    probeKeys_[i].insert(probeKeys_[i].end(), key.begin(), key.end());
  }
  if (++probed_ < kProbeRows) return;
  for (std::size_t i = 1; i < row_.keys().size(); ++i) {
    if (!deferred_[i]) continue;
    std::size_t len = keyLength(row_.keys()[i]);
    // How far apart in key order two rows written one after the other lie, on average, among the
    // first rows and among four times as many: a key whose rows land beside each other keeps that
    // distance as the file grows; one whose rows scatter (even over a few hundred neighbours) does not.
    double small = meanDistance(probeKeys_[i].data(), len, kProbeRows / 4);
    double large = meanDistance(probeKeys_[i].data(), len, kProbeRows);
    probeKeys_[i].clear();
    probeKeys_[i].shrink_to_fit();
    if (large > 2 * small + 1 || large > kNearRanks) continue;
    if (sqlite3_exec(conn_.db(), indexSql(i).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
      deferred_[i] = false;
      pendingKeys_[i] = FingerprintSet();
    }
  }
  sharePrintBudget();
}

// The fingerprint sets of the keys still waiting for the close share half the bound equally:
// each may grow to the largest power of two of slots that fits its share.
void OutputBuild::sharePrintBudget() {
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
FileStatus OutputBuild::buildLateIndexes() {
  pendingKeys_.clear();  // room for the sorter
  std::size_t cache = cacheKiB(budget_ / 8), run = std::max<std::size_t>(cache << 10, 2 << 20);
  std::size_t runs = budget_ * 3 / 4 / run;  // the cache counts as one more run
  std::size_t threads = std::min<std::size_t>(runs > 2 ? runs - 2 : 0, 4);
  std::string sql = "PRAGMA cache_size=-" + std::to_string(cache) + "; PRAGMA threads=" + std::to_string(threads);
  if (sqlite3_exec(conn_.db(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return kStatusIoError;
  for (std::size_t i = 1; i < row_.keys().size(); ++i) {
    if (!deferred_[i]) continue;
    std::string k = "k" + std::to_string(i);
    int rc = sqlite3_exec(conn_.db(), indexSql(i).c_str(), nullptr, nullptr, nullptr);
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
      showLaterDuplicate(k);
      return kStatusDuplicate;
    }
    if (rc != SQLITE_OK) return (rc & 0xFF) == SQLITE_FULL ? refuse(door::Why::NoSpace) : kStatusIoError;
    deferred_[i] = false;
  }
  return kStatusOk;
}

// Copies into the record area the record written last of those that share a value of column `k`.
void OutputBuild::showLaterDuplicate(const std::string& k) {
  std::string sql = "SELECT rec FROM records WHERE " + k + " = (SELECT " + k + " FROM records GROUP BY " + k +
                    " HAVING count(*) > 1 LIMIT 1) ORDER BY rowid DESC LIMIT 1";
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(conn_.db(), sql.c_str(), -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW &&
      row_.valid(q, 0) && area_)
    std::memcpy(area_, sqlite3_column_blob(q, 0), areaLength_);
  sqlite3_finalize(q);
}

}  // namespace platform::files::indexed
