// Storage benchmark of the record-file handler, run by hand:
//
//   bench_files [--dir DIR] [--counts 100000,1000000]
//
// For each count it makes records shaped like FM70.DAT (150 bytes, prime key 0:16 and five
// alternate keys) in random stored order and prints, in one table:
//   (a) the physical bound: sort the bytes on the prime key, write a flat file, fsync
//   (b) the same records loaded in key order into a new indexed file: FH_OPEN_OUTPUT, FH_WRITE, FH_CLOSE
//   (c) a scan: FH_START_NOT_LESS and FH_READ_NEXT to the end (shared, and exclusive use)
//   (d) random reads by prime key (FH_READ_KEY)
//   (e) a data-view scan in stored order
// with records per second, the ratio b/a and the peak memory of the process.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/files/extfh.h"
#include "platform/files/keydef.h"

namespace fh = platform::files;

namespace {

constexpr std::size_t kLen = 150;
const std::vector<std::string> kKeys = {"0:16",
                                        "0:2+2:3+13:3+5:8",
                                        "0:2+5:8+2:3+13:3",
                                        "0:2+72:4+2:3+7:2+9:2+11:2+13:3",
                                        "0:2+2:3+86:8+13:3+5:8",
                                        "0:2+5:4+114:4+2:3+13:3+9:2+11:2"};

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double peakMiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void digits(std::uint8_t* at, std::size_t n, unsigned long v) {
  for (std::size_t i = n; i-- > 0; v /= 10) at[i] = static_cast<std::uint8_t>('0' + v % 10);
}

// n records: clients of 1000 members with up to 100 open items each, dates of one century.
std::vector<std::uint8_t> makeRecords(std::size_t n, std::mt19937_64& rng) {
  std::vector<std::uint8_t> recs(n * kLen, ' ');
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t* r = &recs[i * kLen];
    std::size_t client = i / 100000, member = (i / 100) % 1000, seq = i % 100;
    r[0] = static_cast<std::uint8_t>(((client / 100) << 4) | ((client / 10) % 10));
    r[1] = static_cast<std::uint8_t>(((client % 10) << 4) | 0xC);
    digits(r + 2, 3, member);
    digits(r + 5, 8, 20000000 + (rng() % 26) * 10000 + (1 + rng() % 12) * 100 + 1 + rng() % 28);
    digits(r + 13, 3, seq);
    digits(r + 72, 4, rng() % 10000);
    digits(r + 86, 8, rng() % 100000000);
    digits(r + 114, 4, rng() % 10000);
    for (std::size_t j = 16; j < kLen; ++j)
      if (j < 72 || (j >= 76 && j < 86) || (j >= 94 && j < 114) || j >= 118) r[j] = static_cast<std::uint8_t>('A' + (i + j) % 26);
  }
  // Stored order: shuffled.
  std::vector<std::size_t> perm(n);
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), rng);
  std::vector<std::uint8_t> out(n * kLen);
  for (std::size_t i = 0; i < n; ++i) std::memcpy(&out[i * kLen], &recs[perm[i] * kLen], kLen);
  return out;
}

std::vector<std::uint8_t> sortOnPrime(const std::vector<std::uint8_t>& recs) {
  std::size_t n = recs.size() / kLen;
  std::vector<std::uint32_t> idx(n);
  std::iota(idx.begin(), idx.end(), 0);
  std::sort(idx.begin(), idx.end(),
            [&](std::uint32_t a, std::uint32_t b) { return std::memcmp(&recs[a * kLen], &recs[b * kLen], 16) < 0; });
  std::vector<std::uint8_t> out(recs.size());
  for (std::size_t i = 0; i < n; ++i) std::memcpy(&out[i * kLen], &recs[idx[i] * kLen], kLen);
  return out;
}

bool expect(const fh::FileControlBlock& fcb, const char* what) {
  if (fcb.FCBStatus == records::kStatusOk) return true;
  std::fprintf(stderr, "%s: status %s\n", what, fcb.FCBStatus.describe().c_str());
  return false;
}

void run(std::size_t n, const std::string& dir) {
  std::mt19937_64 rng(42 + n);
  auto stored = makeRecords(n, rng);
  std::string flat = dir + "/FM70.FLAT", name = dir + "/FM70.DAT";
  std::filesystem::remove(name);

  // (a) physical bound
  double t0 = now();
  auto sorted = sortOnPrime(stored);
  int fd = ::open(flat.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (std::size_t done = 0; done < sorted.size();) {
    ssize_t w = ::write(fd, sorted.data() + done, std::min<std::size_t>(sorted.size() - done, 1 << 20));
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  ::fsync(fd);
  ::close(fd);
  double a = now() - t0;
  std::filesystem::remove(flat);

  auto block = fh::buildKeyDefinitionBlock(fh::parseKeys(kKeys).value());
  std::vector<std::uint8_t> area(kLen);
  auto file = [&](std::uint8_t lockMode) {
    auto f = fh::indexedFile(name, area, block.data());
    f.FCBLockMode = lockMode;
    return f;
  };

  // (b) load in key order
  double closeStart = 0;
  t0 = now();
  {
    auto f = file(fh::LOCK_EXCLUSIVE);
    fh::EXTFH(fh::FH_OPEN_OUTPUT, f);
    if (!expect(f, "open output")) return;
    for (std::size_t i = 0; i < n; ++i) {
      std::memcpy(area.data(), &sorted[i * kLen], kLen);
      fh::EXTFH(fh::FH_WRITE, f);
      if (!expect(f, "write")) return;
    }
    closeStart = now();
    fh::EXTFH(fh::FH_CLOSE, f);
    if (!expect(f, "close")) return;
  }
  double b = now() - t0, bClose = now() - closeStart;
  double fileMiB = static_cast<double>(std::filesystem::file_size(name)) / (1 << 20);

  // (c) start + read-next scan
  auto scan = [&](std::uint8_t lockMode) -> double {
    auto f = file(lockMode);
    fh::EXTFH(fh::FH_OPEN_INPUT, f);
    if (!expect(f, "open input")) return 0;
    double s0 = now();
    std::memset(area.data(), 0, kLen);
    f.FCBKeyId = 0;
    f.FCBKeyLength = 16;
    fh::EXTFH(fh::FH_START_NOT_LESS, f);
    std::size_t count = 0;
    for (fh::EXTFH(fh::FH_READ_NEXT, f); f.FCBStatus == records::kStatusOk; fh::EXTFH(fh::FH_READ_NEXT, f)) ++count;
    double s = now() - s0;
    if (count != n) std::fprintf(stderr, "scan read %zu of %zu\n", count, n);
    fh::EXTFH(fh::FH_CLOSE, f);
    return static_cast<double>(count) / s;
  };
  double cShared = scan(fh::LOCK_SHARED), cExclusive = scan(fh::LOCK_EXCLUSIVE);

  // (d) random reads by key
  std::size_t reads = std::min<std::size_t>(n, 200000);
  double d = 0;
  {
    auto f = file(fh::LOCK_SHARED);
    fh::EXTFH(fh::FH_OPEN_INPUT, f);
    if (!expect(f, "open input")) return;
    std::uniform_int_distribution<std::size_t> pick(0, n - 1);
    double s0 = now();
    for (std::size_t i = 0; i < reads; ++i) {
      std::memcpy(area.data(), &stored[pick(rng) * kLen], 16);
      fh::EXTFH(fh::FH_READ_KEY, f);
      if (!expect(f, "read key")) return;
    }
    d = static_cast<double>(reads) / (now() - s0);
    fh::EXTFH(fh::FH_CLOSE, f);
  }

  // (e) data-view scan
  double e = 0;
  {
    auto v = fh::dataView(name, area);
    v.FCBLockMode = fh::LOCK_EXCLUSIVE;
    fh::EXTFH(fh::FH_OPEN_INPUT, v);
    if (!expect(v, "open data view")) return;
    double s0 = now();
    std::size_t count = 0;
    for (fh::EXTFH(fh::FH_READ_NEXT, v); v.FCBStatus == records::kStatusOk; fh::EXTFH(fh::FH_READ_NEXT, v)) ++count;
    e = static_cast<double>(count) / (now() - s0);
    fh::EXTFH(fh::FH_CLOSE, v);
  }

  std::printf("%9zu  (a) %7.2f s %10.0f rec/s | (b) %7.2f s (close %5.2f) %10.0f rec/s  b/a %5.2f | (c) %9.0f rec/s shared, "
              "%9.0f exclusive | (d) %8.0f reads/s | (e) %9.0f rec/s | file %6.1f MiB | peak %7.1f MiB\n",
              n, a, n / a, b, bClose, n / b, b / a, cShared, cExclusive, d, e, fileMiB, peakMiB());
  std::fflush(stdout);
  std::filesystem::remove(name);
  std::filesystem::remove(fh::resolveFileName(name) + ".lck");
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = std::filesystem::temp_directory_path().string();
  std::vector<std::size_t> counts = {100000, 1000000};
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--dir") {
      dir = argv[i + 1];
    } else if (opt == "--counts") {
      counts.clear();
      std::string list = argv[i + 1];
      for (std::size_t at = 0; at < list.size();) {
        auto comma = list.find(',', at);
        counts.push_back(std::stoul(list.substr(at, comma - at)));
        at = comma == std::string::npos ? list.size() : comma + 1;
      }
    } else {
      std::fprintf(stderr, "usage: bench_files [--dir DIR] [--counts N,N...]\n");
      return 2;
    }
  }
  std::printf("FM70.DAT-shaped records, 150 bytes, 6 keys; folder %s\n", dir.c_str());
  for (auto n : counts) run(n, dir);
}
