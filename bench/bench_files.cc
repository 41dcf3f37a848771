// Storage benchmark of the record-file handler, run by hand:
//
//   bench_files [--dir DIR] [--counts 100000,1000000,10000000]
//
// It works in a fresh folder of its own under DIR (default $TMPDIR, else /tmp), which must exist,
// and removes that folder at the end, also when it is stopped (bench_folder.h).
//
// For each count it makes records shaped like FM70.DAT (150 bytes, prime key 0:16 and five
// alternate keys) and prints one row:
//   bound   the physical bound: the records in random stored order, sorted on the prime key in
//           memory, written to a flat file, fsync
//   load    the same records in key order into a new indexed file: FH_OPEN_OUTPUT, FH_WRITE, FH_CLOSE
//           (then the close alone), with the processor time (every thread) and the peak memory of
//           the process during the load
//   sqlite  the same load into plain SQLite, tuned: the same table, 8 KiB pages, one transaction
//           without a journal, the unique indexes made after the rows, fsync; with its processor time
//           and peak memory; then the ratios of the handler's load to it (time and processor time)
//   scan    FH_START_NOT_LESS and FH_READ_NEXT to the end (input shared, input exclusive, and
//           input-output shared and exclusive, where each read locks its record: a system call or
//           two a record while others could open the file, none while nobody else can)
//   reads   random reads by prime key (FH_READ_KEY), in input mode and in input-output mode
//   view    a data-view scan in stored order
// and after the rows how the load time grew from each count to the next, for both loads.
//
// Records are made group by group (100 records of one member) from a seed per group, so the
// benchmark holds no more than one group besides what the bound needs; the peak figures are the
// process's resident high-water mark, reset before each load, so they are the load's own memory.
// Before each count it checks that the folder (and the temporary folder SQLite sorts in) has the
// free space the count needs, and skips the count with a message when not. Its lines are German,
// as everything the suite shows.
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "platform/door/io.h"
#include "platform/door/open.h"
#include "platform/door/own_folder.h"
#include "platform/files/extfh.h"
#include "platform/files/keydef.h"
#include "records/field.h"
#include "testing/measure.h"

namespace fh = platform::files;
namespace door = platform::door;

namespace {

constexpr std::size_t kLen = 150, kGroup = 100;
const std::vector<std::string> kKeys = {"0:16",
                                        "0:2+2:3+13:3+5:8",
                                        "0:2+5:8+2:3+13:3",
                                        "0:2+72:4+2:3+7:2+9:2+11:2+13:3",
                                        "0:2+2:3+86:8+13:3+5:8",
                                        "0:2+5:4+114:4+2:3+13:3+9:2+11:2"};
// Disk a count needs per record: the file, the build file's sort spill, the flat file of the bound.
constexpr double kDiskPerRecord = 1100;

using bench::resetPeak;
// Processor seconds of the process, every thread (SQLite's sorter threads) included.
double cpu() { return bench::cpuSeconds(); }
double peakMiB() { return static_cast<double>(bench::peakKiB()) / 1024; }

// The records of group g (member g % 1000 of client g / 1000, up to 100 open items with dates of
// one century) in prime-key order; `out` gets count * 150 bytes. The same g always gives the same
// records.
std::size_t makeGroup(std::size_t n, std::size_t g, std::vector<std::uint8_t>& out) {
  std::size_t count = std::min(kGroup, n - g * kGroup);
  std::mt19937_64 rng(0x9E3779B97F4A7C15ULL * (g + 1) ^ n);
  std::size_t client = g / 1000, member = g % 1000;
  out.assign(count * kLen, ' ');
  for (std::size_t seq = 0; seq < count; ++seq) {
    records::Bytes rec(&out[seq * kLen], kLen);
    std::uint8_t* r = rec.data();
    records::setPacked(rec, {0, 2}, static_cast<std::int64_t>(client));
    records::setDigits(rec, {2, 3}, member);
    records::setDigits(rec, {5, 8}, 20000000 + (rng() % 26) * 10000 + (1 + rng() % 12) * 100 + 1 + rng() % 28);
    records::setDigits(rec, {13, 3}, seq);
    records::setDigits(rec, {72, 4}, rng() % 10000);
    records::setDigits(rec, {86, 8}, rng() % 100000000);
    records::setDigits(rec, {114, 4}, rng() % 10000);
    std::size_t i = g * kGroup + seq;
    for (std::size_t j = 16; j < kLen; ++j)
      if (j < 72 || (j >= 76 && j < 86) || (j >= 94 && j < 114) || j >= 118) r[j] = static_cast<std::uint8_t>('A' + (i + j) % 26);
  }
  std::vector<std::uint8_t> sorted(out.size());
  std::vector<std::size_t> idx(count);
  std::iota(idx.begin(), idx.end(), 0);
  std::sort(idx.begin(), idx.end(),
            [&](std::size_t a, std::size_t b) { return std::memcmp(&out[a * kLen], &out[b * kLen], 16) < 0; });
  for (std::size_t i = 0; i < count; ++i) std::memcpy(&sorted[i * kLen], &out[idx[i] * kLen], kLen);
  out.swap(sorted);
  return count;
}

// Calls f(record) for the n records in prime-key order.
template <typename F>
void eachRecord(std::size_t n, F&& f) {
  std::vector<std::uint8_t> group;
  for (std::size_t g = 0; g * kGroup < n; ++g) {
    std::size_t count = makeGroup(n, g, group);
    for (std::size_t i = 0; i < count; ++i) f(&group[i * kLen]);
  }
}

bool expect(const fh::FileControlBlock& fcb, const char* what) {
  if (fcb.FCBStatus == records::kStatusOk) return true;
  std::fprintf(stderr, "%s: Status %s\n", what, fcb.FCBStatus.describe().c_str());
  return false;
}

double freeGiB(const std::string& dir) {
  struct statvfs vfs {};
  if (::statvfs(dir.c_str(), &vfs) != 0) return -1;
  return static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize) / (1 << 30);
}

// The physical bound: stored order shuffled, sorted on the prime key, written flat, fsync.
double physicalBound(std::size_t n, const std::string& dir) {
  std::vector<std::uint8_t> stored(n * kLen);
  {
    std::vector<std::uint32_t> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    std::shuffle(perm.begin(), perm.end(), std::mt19937_64(n));
    std::size_t i = 0;
    eachRecord(n, [&](const std::uint8_t* r) { std::memcpy(&stored[std::size_t{perm[i++]} * kLen], r, kLen); });
  }
  bench::Stopwatch clock;
  std::vector<std::uint32_t> idx(n);
  std::iota(idx.begin(), idx.end(), 0);
  std::sort(idx.begin(), idx.end(),
            [&](std::uint32_t a, std::uint32_t b) { return std::memcmp(&stored[a * kLen], &stored[b * kLen], 16) < 0; });
  // An unnamed file: it goes with its descriptor.
  door::Fd flat;
  if (door::makeUnnamedFile(dir, flat) != door::Why::None) return -1;
  std::vector<std::uint8_t> buffer;
  bool ok = true;
  for (std::size_t i = 0; ok && i < n; ++i) {
    buffer.insert(buffer.end(), &stored[idx[i] * kLen], &stored[idx[i] * kLen] + kLen);
    if (buffer.size() >= (1 << 20) || i + 1 == n) {
      ok = door::writeAll(flat.get(), buffer.data(), buffer.size());
      buffer.clear();
    }
  }
  ok = ok && ::fsync(flat.get()) == 0;
  return ok ? clock.seconds() : -1;
}

// The same load into plain SQLite, tuned for it, in a folder of its own that goes with the
// database afterwards; seconds, or -1 on a failure.
double plainSqlite(std::size_t n, const std::string& dir) {
  door::OwnFolder own;
  if (own.make(dir, "sqlite") != door::Why::None) return -1;
  std::string name = own.path() + "/PLAIN.db";
  auto keys = fh::parseKeys(kKeys).value();
  bench::Stopwatch clock;
  sqlite3* db = nullptr;
  if (sqlite3_open(name.c_str(), &db) != SQLITE_OK) return -1;
  std::string sql =
      "PRAGMA page_size=8192; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
      "PRAGMA cache_size=-16384; PRAGMA threads=4; BEGIN; CREATE TABLE records(rec BLOB NOT NULL";
  std::string cols = "rec", params = "?1";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    sql += ", k" + std::to_string(i) + " BLOB NOT NULL";
    cols += ", k" + std::to_string(i);
    params += ", ?" + std::to_string(i + 2);
  }
  sql += ");";
  bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, ("INSERT INTO records(" + cols + ") VALUES(" + params + ")").c_str(), -1,
                                &insert, nullptr) == SQLITE_OK;
  std::vector<std::vector<std::uint8_t>> k(keys.size());
  if (ok)
    eachRecord(n, [&](const std::uint8_t* r) {
      if (!ok) return;
      sqlite3_bind_blob(insert, 1, r, kLen, SQLITE_STATIC);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        k[i] = fh::extractKey({r, kLen}, keys[i]);
        sqlite3_bind_blob(insert, static_cast<int>(i + 2), k[i].data(), static_cast<int>(k[i].size()), SQLITE_STATIC);
      }
      ok = sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_reset(insert);
    });
  sqlite3_finalize(insert);
  sql.clear();
  for (std::size_t i = 0; i < keys.size(); ++i)
    sql += "CREATE UNIQUE INDEX records_k" + std::to_string(i) + " ON records(k" + std::to_string(i) + ");";
  sql += "COMMIT;";
  ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "SQLite: %s\n", sqlite3_errmsg(db));
  sqlite3_close(db);
  door::Opened db_file;
  ok = ok && door::openFile(name, door::Access::Read, db_file) == door::Why::None && ::fsync(db_file.fd.get()) == 0;
  return ok ? clock.seconds() : -1;
}

struct Row {
  std::size_t n;
  double bound, load, close, loadCpu, loadPeak, plain, plainCpu, plainPeak, scanShared, scanExclusive, scanIo, scanIoExclusive, reads, readsIo, view, fileMiB;
};

// One count's measurements on FM70.DAT in `dir`.
class FileBench {
 public:
  FileBench(std::size_t n, const std::string& dir)
      : n_(n), name_(dir + "/FM70.DAT"), block_(fh::buildKeyDefinitionBlock(fh::parseKeys(kKeys).value())),
        area_(kLen) {}

  // The load in key order: its time, the close's share, processor time and peak memory.
  bool load(Row& row) {
    resetPeak();
    bench::Stopwatch clock, closing;
    double c0 = cpu();
    auto f = file(fh::LOCK_EXCLUSIVE);
    fh::EXTFH(fh::FH_OPEN_OUTPUT, f);
    if (!expect(f, "Öffnen zur Ausgabe")) return false;
    bool ok = true;
    eachRecord(n_, [&](const std::uint8_t* r) {
      if (!ok) return;
      std::memcpy(area_.data(), r, kLen);
      fh::EXTFH(fh::FH_WRITE, f);
      ok = expect(f, "Schreiben");
    });
    if (!ok) return false;
    closing.restart();
    fh::EXTFH(fh::FH_CLOSE, f);
    if (!expect(f, "Schließen")) return false;
    row.load = clock.seconds();
    row.loadCpu = cpu() - c0;
    row.close = closing.seconds();
    row.loadPeak = peakMiB();
    row.fileMiB = static_cast<double>(std::filesystem::file_size(name_)) / (1 << 20);
    return true;
  }

  // Records a second by start and read-next.
  double scan(std::uint8_t lockMode, std::uint16_t openCode = fh::FH_OPEN_INPUT) {
    auto f = file(lockMode);
    fh::EXTFH(openCode, f);
    if (!expect(f, openCode == fh::FH_OPEN_INPUT ? "Öffnen zur Eingabe" : "Öffnen zum Ändern")) return 0;
    bench::Stopwatch clock;
    std::memset(area_.data(), 0, kLen);
    f.FCBKeyId = 0;
    f.FCBKeyLength = 16;
    fh::EXTFH(fh::FH_START_NOT_LESS, f);
    std::size_t count = 0;
    for (fh::EXTFH(fh::FH_READ_NEXT, f); f.FCBStatus == records::kStatusOk; fh::EXTFH(fh::FH_READ_NEXT, f)) ++count;
    double s = clock.seconds();
    if (count != n_) std::fprintf(stderr, "Scan: %zu von %zu Sätzen gelesen\n", count, n_);
    fh::EXTFH(fh::FH_CLOSE, f);
    return static_cast<double>(count) / s;
  }

  // Reads a second by random keys, in input mode and in input-output mode (each read locks its
  // record); the keys are made beforehand, so that only the reads are timed.
  void readsByKey(Row& row) {
    std::size_t reads = std::min<std::size_t>(n_, 200000);
    std::vector<std::vector<std::uint8_t>> keys(reads);
    std::mt19937_64 rng(7 + n_);
    std::uniform_int_distribution<std::size_t> pick(0, n_ - 1);
    std::vector<std::uint8_t> group;
    for (auto& k : keys) {
      std::size_t i = pick(rng), count = makeGroup(n_, i / kGroup, group);
      const std::uint8_t* r = &group[(i % kGroup) % count * kLen];
      k.assign(r, r + 16);
    }
    auto rate = [&](std::uint16_t openCode) -> double {
      auto f = file(fh::LOCK_SHARED);
      fh::EXTFH(openCode, f);
      if (!expect(f, "Öffnen zum Lesen nach Schlüssel")) return 0;
      bench::Stopwatch clock;
      for (const auto& k : keys) {
        std::memcpy(area_.data(), k.data(), 16);
        fh::EXTFH(fh::FH_READ_KEY, f);
        if (!expect(f, "Lesen nach Schlüssel")) return 0;
      }
      double r = static_cast<double>(reads) / clock.seconds();
      fh::EXTFH(fh::FH_CLOSE, f);
      return r;
    };
    row.reads = rate(fh::FH_OPEN_INPUT);
    row.readsIo = rate(fh::FH_OPEN_I_O);
  }

  // Records a second through the data view.
  bool viewScan(Row& row) {
    auto v = fh::dataView(name_, area_);
    v.FCBLockMode = fh::LOCK_EXCLUSIVE;
    fh::EXTFH(fh::FH_OPEN_INPUT, v);
    if (!expect(v, "Öffnen der Datensicht")) return false;
    bench::Stopwatch clock;
    std::size_t count = 0;
    for (fh::EXTFH(fh::FH_READ_NEXT, v); v.FCBStatus == records::kStatusOk; fh::EXTFH(fh::FH_READ_NEXT, v)) ++count;
    row.view = static_cast<double>(count) / clock.seconds();
    fh::EXTFH(fh::FH_CLOSE, v);
    return true;
  }

 private:
  fh::FileControlBlock file(std::uint8_t lockMode) {
    auto f = fh::indexedFile(name_, area_, block_.data());
    f.FCBLockMode = lockMode;
    return f;
  }

  std::size_t n_;
  std::string name_;
  std::vector<std::uint8_t> block_, area_;
};

// One count, in a folder of its own that goes with its files afterwards.
bool run(std::size_t n, const std::string& parent, Row& row) {
  row = Row{};
  row.n = n;
  door::OwnFolder own;
  if (own.make(parent, "n" + std::to_string(n)) != door::Why::None) return false;
  const std::string& dir = own.path();
  row.bound = physicalBound(n, dir);
  FileBench bench(n, dir);
  if (!bench.load(row)) return false;
  resetPeak();
  double c0 = cpu();
  row.plain = plainSqlite(n, dir);
  row.plainCpu = cpu() - c0;
  row.plainPeak = peakMiB();
  row.scanShared = bench.scan(fh::LOCK_SHARED);
  row.scanExclusive = bench.scan(fh::LOCK_EXCLUSIVE);
  row.scanIo = bench.scan(fh::LOCK_SHARED, fh::FH_OPEN_I_O);
  row.scanIoExclusive = bench.scan(fh::LOCK_EXCLUSIVE, fh::FH_OPEN_I_O);
  bench.readsByKey(row);
  return bench.viewScan(row);
}

void print(const Row& r) {
  std::printf("%9zu %8.2f | %8.2f %7.2f %7.1f %8.1f | %8.2f %7.1f %8.1f | %7.2f %6.2f %7.2f | %10.0f %11.0f %10.0f %15.0f | %8.0f %8.0f | %9.0f | %9.1f\n", r.n,
              r.bound, r.load, r.close, r.loadCpu, r.loadPeak, r.plain, r.plainCpu, r.plainPeak, r.load / r.plain,
              r.loadCpu / r.plainCpu, r.load / r.bound,
              r.scanShared, r.scanExclusive, r.scanIo, r.scanIoExclusive, r.reads, r.readsIo, r.view, r.fileMiB);
  std::fflush(stdout);
}

int usage() {
  std::fprintf(stderr,
               "Aufruf: bench_files [--dir VERZEICHNIS] [--counts N,N...]\n"
               "  arbeitet in einem neuen Verzeichnis unter VERZEICHNIS (Vorgabe: $TMPDIR oder /tmp)\n"
               "  und entfernt es am Ende wieder\n");
  return 2;
}

// The rows, in the benchmark's own folder.
int measure(const std::string& dir, const std::vector<std::size_t>& counts) {
  // SQLite sorts the late indexes in its temporary folder: that needs room too.
  std::string tmp = "/var/tmp";
  for (const char* var : {"SQLITE_TMPDIR", "TMPDIR"})
    if (const char* v = std::getenv(var); v && *v) {
      tmp = v;
      break;
    }
  std::printf("Sätze wie in FM70.DAT, 150 Bytes, 6 Schlüssel; Verzeichnis %s\n", dir.c_str());
  std::printf("%10s %8s | %8s %7s %7s %8s | %8s %7s %8s | %7s %6s %7s | %10s %11s %10s %15s | %8s %8s | %9s | %9s\n", "Sätze",
              "Grenze s", "Laden s", "Schl. s", "CPU s", "Max. MiB", "SQLite s", "CPU s", "Max. MiB", "/SQLite", "CPU",
              "/Grenze", "Scan gem/s", "Scan exkl/s", "Scan E/A/s", "Scan E/A exkl/s", "Lesen/s", "E/A L/s", "Sicht/s", "Datei MiB");
  std::vector<Row> rows;
  for (auto n : counts) {
    double need = static_cast<double>(n) * kDiskPerRecord / (1 << 30);
    double have = freeGiB(dir), haveTmp = freeGiB(tmp);
    if (have < need || (haveTmp >= 0 && haveTmp < need / 4)) {
      std::printf("%9zu übersprungen: braucht %.1f GiB frei in %s (frei: %.1f) und %.1f GiB in %s (frei: %.1f)\n", n,
                  need, dir.c_str(), have, need / 4, tmp.c_str(), haveTmp);
      std::fflush(stdout);
      continue;
    }
    Row row;
    if (!run(n, dir, row)) {
      std::printf("%9zu fehlgeschlagen (siehe die Fehlerausgabe)\n", n);
      continue;
    }
    print(row);
    rows.push_back(row);
  }
  for (std::size_t i = 1; i < rows.size(); ++i)
    std::printf("Laden %zu -> %zu Sätze: %.1f-fache Zeit, %.1f-fache Prozessorzeit (SQLite %.1f, %.1f)\n",
                rows[i - 1].n, rows[i].n, rows[i].load / rows[i - 1].load, rows[i].loadCpu / rows[i - 1].loadCpu,
                rows[i].plain / rows[i - 1].plain, rows[i].plainCpu / rows[i - 1].plainCpu);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = bench::temporaryFolder();
  std::vector<std::size_t> counts = {100000, 1000000, 10000000};
  for (int i = 1; i < argc; i += 2) {
    std::string opt = argv[i];
    if (i + 1 >= argc || (opt != "--dir" && opt != "--counts")) return usage();  // every option takes a value
    if (opt == "--dir") {
      dir = argv[i + 1];
    } else {
      counts.clear();
      std::string list = argv[i + 1];
      for (std::size_t at = 0; at <= list.size();) {
        auto comma = list.find(',', at);
        std::string count = list.substr(at, comma - at);
        if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(count) == 0) {
          std::fprintf(stderr, "bench_files: keine Anzahl von Sätzen: \"%s\"\n", count.c_str());
          return usage();
        }
        counts.push_back(std::stoul(count));
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    }
  }
  return bench::runInFreshFolder("bench_files", dir, [&](const std::string& folder) { return measure(folder, counts); });
}
