// The alternate-key indexes of an output build, and the bound on the memory it holds. The build
// fills a private file in one transaction (IndexedFile::openOutput). Alternate keys whose rows
// arrive in no useful order get their index at the close, from all rows at once, which costs far
// less than keeping it up to date row by row; until then a fingerprint set per such key refuses
// duplicates at the write, as the index would. The first rows (the probe) show which keys arrive
// nearly in order: those get their index at once. SQLite's cache, the fingerprints and at the close
// the sorter of the late indexes stay within the output bound (outputBudget()), whatever the number
// of records.
//
//   OutputBuild build(conn, row);
//   build.start(recordArea, areaLength, outputBudget());
//   sqlite3_exec(conn.db(), (build.settings() + "BEGIN;" + createSql(row)).c_str(), ...);
//   ... row.bind(insert, record, 1, 2); build.check(); sqlite3_step(insert); build.added(); ...
//   build.buildLateIndexes();  // at the close, before the commit
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/files/fingerprint_set.h"
#include "platform/files/open_file.h"
#include "platform/files/store_connection.h"
#include "platform/files/store_format.h"

namespace platform::files::indexed {

class OutputBuild {
 public:
  OutputBuild(const StoreConnection& conn, const RecordRow& row) : conn_(conn), row_(row) {}

  // Begins a build of the row's keys within `budget` bytes; a duplicate found at the close is shown
  // in the record area `area` of `areaLength` bytes.
  void start(std::uint8_t* area, std::size_t areaLength, std::size_t budget);
  // The settings of the build's connection, as statements.
  std::string settings() const;

  // Before the insert of the record bound last in the row: "00", or "22" for an alternate key
  // that the build has already.
  FileStatus check();
  // After it.
  void added();
  // At the close: makes the indexes that waited. A duplicate key fails with "22" and leaves in the
  // record area the record written later of two that share it.
  FileStatus buildLateIndexes();

 private:
  int keyExists(std::size_t i, std::span<const std::uint8_t> key);
  void probe();
  void sharePrintBudget();
  void showLaterDuplicate(const std::string& k);

  const StoreConnection& conn_;
  const RecordRow& row_;
  // Which alternate indexes wait for the close, the keys they have seen so far, and the first rows'
  // keys that decide which of them need not wait.
  std::vector<FingerprintSet> pendingKeys_;
  std::vector<bool> deferred_;
  std::vector<std::vector<std::uint8_t>> probeKeys_;
  std::size_t probed_ = 0;
  // The output bound, the part of it for fingerprints, the slots each set may grow to, and the
  // record area that a duplicate found at the close is shown in.
  std::size_t budget_ = 0, printBudget_ = 0, printSlots_ = 16;
  std::uint8_t* area_ = nullptr;
  std::size_t areaLength_ = 0;
  std::vector<std::uint64_t> prints_;  // the fingerprints of the record being inserted
};

}  // namespace platform::files::indexed
