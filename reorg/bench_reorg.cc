// Benchmark of the reorganisation programs, run by hand (not a test):
//
//   bench_reorg [folder [case]]  (default: a fresh folder under $TMPDIR or /tmp; every case)
//
// For each case it builds the files with their records in shuffled stored order, then measures in
// a child process each: the physical bound (the same records, each file sorted on its prime key in
// memory and written to a flat file with fsync) and the program's run. It prints the times, their
// ratio and the peak memory of the program's process against the sort's budget plus the output
// bound of the record-file handler (the memory an output build may hold for itself).
//
//   packf70  10^5 and 10^6 records of FM70.DAT
//   packacc  10^6 bookings in FM77.DAT (1000 clients in FM76.DAT, 1000 records in FM78/FMA1)
//   packmbr  10^5 members in FM01.DAT with 2 FM02 and 1 FM03 record each
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "platform/files/extfh.h"
#include "platform/files/keydef.h"
#include "platform/sort/extsm.h"
#include "reorg/programs.h"

namespace {

using namespace reorg;
namespace files = platform::files;

struct FileData {
  const FileSpec* spec;
  std::vector<std::uint8_t> bytes;  // the records, one after the other, in stored order
  std::size_t count() const { return bytes.size() / spec->recordLength; }
  std::uint8_t* add() {
    bytes.resize(bytes.size() + spec->recordLength);
    return bytes.data() + bytes.size() - spec->recordLength;
  }
};

void put(std::uint8_t* r, std::size_t offset, const char* text) {
  std::memcpy(r + offset, text, std::strlen(text));
}

void filler(std::uint8_t* r, std::size_t length, std::mt19937& random) {
  for (std::size_t i = 0; i < length; ++i) r[i] = static_cast<std::uint8_t>('A' + random() % 26);
}

void shuffle(FileData& f, std::mt19937& random) {
  std::size_t n = f.count(), len = f.spec->recordLength;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  std::vector<std::uint8_t> out(f.bytes.size());
  for (std::size_t i = 0; i < n; ++i) std::memcpy(&out[i * len], &f.bytes[order[i] * len], len);
  f.bytes.swap(out);
}

bool create(const FileData& f) {
  std::vector<std::string> texts(f.spec->keys.begin(), f.spec->keys.end());
  auto block = files::buildKeyDefinitionBlock(*files::parseKeys(texts));
  std::vector<std::uint8_t> area(f.spec->recordLength);
  auto fcb = files::indexedFile(f.spec->name, area, block.data());
  files::EXTFH(files::FH_OPEN_OUTPUT, fcb);
  for (std::size_t i = 0; i < f.count() && records::isOk(fcb.FCBStatus); ++i) {
    std::memcpy(area.data(), &f.bytes[i * area.size()], area.size());
    files::EXTFH(files::FH_WRITE, fcb);
  }
  if (records::isOk(fcb.FCBStatus)) files::EXTFH(files::FH_CLOSE, fcb);
  if (!records::isOk(fcb.FCBStatus)) {
    std::fprintf(stderr, "creating %.*s: status %s\n", static_cast<int>(f.spec->name.size()),
                 f.spec->name.data(), fcb.FCBStatus.describe().c_str());
    return false;
  }
  return true;
}

// The bound: every file sorted on its prime key in memory and written flat with fsync.
void physicalBound(const std::vector<FileData>& all) {
  for (const auto& f : all) {
    std::size_t len = f.spec->recordLength, n = f.count();
    std::vector<std::string> texts(f.spec->keys.begin(), f.spec->keys.end());
    std::size_t k = files::keyLength(files::parseKeys(texts)->front());
    std::vector<const std::uint8_t*> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = &f.bytes[i * len];
    std::sort(order.begin(), order.end(),
              [k](const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, k) < 0; });
    std::vector<std::uint8_t> out(n * len);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(&out[i * len], order[i], len);
    std::string name = "bound-" + std::string(f.spec->name);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (std::size_t at = 0; at < out.size();) {
      ssize_t w = ::write(fd, out.data() + at, out.size() - at);
      if (w <= 0) _exit(1);
      at += static_cast<std::size_t>(w);
    }
    ::fsync(fd);
    ::close(fd);
    ::unlink(name.c_str());
  }
}

struct Measure {
  double seconds;
  double peakMiB;
  int exitCode;
};

// Runs `work` in a child process: its wall time.
Measure inChild(const std::function<void()>& work) {
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return {s, 0, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

using bench::peakKiB;

// Runs a program in a fresh process image (this executable with "--run NAME"), so that its peak
// memory is its own and not the benchmark's data: wall time and peak.
Measure program(const char* name) {
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execl("/proc/self/exe", "bench_reorg", "--run", name, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double peak = -1;
  if (std::FILE* f = std::fopen("peak.txt", "r")) {
    long kib = 0;
    if (std::fscanf(f, "%ld", &kib) == 1) peak = static_cast<double>(kib) / 1024;
    std::fclose(f);
    std::remove("peak.txt");
  }
  return {s, peak, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class NoScreen : public Screen {
 public:
  void Show(int, int, std::string_view) override {}
};

// The "--run NAME" side: runs the program, leaves its peak in peak.txt.
int runProgram(std::string_view name) {
  struct Entry {
    const char* name;
    const Progress::Message* message;
    void (*main)(Reorg&);
  } programs[] = {{"packf70", &kPM79BMessage, PM79B},
                  {"packacc", &kPM7XBMessage, PM7XB},
                  {"packmbr", &kPM10BMessage, PM10B}};
  for (const auto& p : programs) {
    if (name != p.name) continue;
    NoScreen screen;
    Reorg r(p.name, *p.message, Environment{&screen, timeOfDay, stderr});
    p.main(r);
    if (std::FILE* f = std::fopen("peak.txt", "w")) {
      std::fprintf(f, "%ld\n", peakKiB());
      std::fclose(f);
    }
    return r.failed() ? 3 : 0;
  }
  return 2;
}

void report(const char* what, std::size_t records, std::size_t bytes, const Measure& bound,
            const Measure& run) {
  double limit = static_cast<double>(platform::sort::memoryBudget() + files::outputBudget()) / (1 << 20);
  std::printf("%-8s %9zu %9.1f %9.2f %9.2f %7.2f %s %9.1f %9.1f %s\n", what, records,
              static_cast<double>(bytes) / (1 << 20), bound.seconds, run.seconds,
              run.seconds / bound.seconds, run.seconds / bound.seconds <= 5 ? "ok  " : "OVER",
              run.peakMiB, limit, run.peakMiB <= limit ? "ok" : "OVER");
  if (run.exitCode != 0) std::printf("         the program failed (exit %d)\n", run.exitCode);
  std::fflush(stdout);
}

void clearFolder() {
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.is_regular_file()) std::filesystem::remove(e.path());
}

std::size_t totalBytes(const std::vector<FileData>& all) {
  std::size_t n = 0;
  for (const auto& f : all) n += f.bytes.size();
  return n;
}

void benchFm70(std::size_t n, std::mt19937& random) {
  FileData fm70{&kFM70, {}};
  char buf[32];
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t* r = fm70.add();
    filler(r, 150, random);
    put(r, 0, "01");
    std::snprintf(buf, sizeof buf, "%03zu", i % 1000);
    put(r, 2, buf);
    std::snprintf(buf, sizeof buf, "%08zu", 20000000 + i / 1000);
    put(r, 5, buf);
    put(r, 13, "001");
    std::snprintf(buf, sizeof buf, "%04zu", i / 1000 % 10000);
    put(r, 72, buf);
    put(r, 114, buf);
  }
  shuffle(fm70, random);
  clearFolder();
  if (!create(fm70)) return;
  std::vector<FileData> all{fm70};
  Measure bound = inChild([&] { physicalBound(all); });
  Measure run = program("packf70");
  report("packf70", n, totalBytes(all), bound, run);
}

void benchPackacc(std::size_t bookings, std::mt19937& random) {
  FileData fm76{&kFM76, {}}, fm77{&kFM77, {}}, fm78{&kFM78, {}}, fma1{&kFMA1, {}};
  char buf[32];
  for (int c = 0; c < 1000; ++c) {
    std::uint8_t* r = fm76.add();
    filler(r, 100, random);
    records::setPacked(records::Bytes(r, 100), {0, 2}, c);
    records::setPacked(records::Bytes(r, 100), FibuControlRecord::LastBookingNumber, 0);
  }
  for (std::size_t i = 0; i < bookings; ++i) {
    std::uint8_t* r = fm77.add();
    filler(r, 120, random);
    records::setPacked(records::Bytes(r, 120), {0, 2}, static_cast<std::int64_t>(i % 1000));
    records::setPacked(records::Bytes(r, 120), FibuBookingRecord::BookingNumber,
                       static_cast<std::int64_t>(i / 1000));
  }
  for (int i = 0; i < 1000; ++i) {
    std::uint8_t* r = fm78.add();
    filler(r, 30, random);
    std::snprintf(buf, sizeof buf, "%08d", i);
    put(r, 0, buf);
    std::uint8_t* a = fma1.add();
    filler(a, 400, random);
    std::snprintf(buf, sizeof buf, "%09d", i);
    put(a, 0, buf);
  }
  for (auto* f : {&fm76, &fm77, &fm78, &fma1}) shuffle(*f, random);
  clearFolder();
  for (auto* f : {&fm76, &fm77, &fm78, &fma1})
    if (!create(*f)) return;
  std::vector<FileData> all{fm76, fm77, fm78, fma1};
  Measure bound = inChild([&] { physicalBound(all); });
  Measure run = program("packacc");
  report("packacc", bookings, totalBytes(all), bound, run);
}

void benchPackmbr(std::size_t members, std::mt19937& random) {
  FileData fm01{&kFM01, {}}, fm00{&kFM00, {}}, fm02{&kFM02, {}}, fm03{&kFM03, {}}, fm04{&kFM04, {}},
      fhm01{&kFHM01, {}}, fhm02{&kFHM02, {}};
  char key[32];
  for (std::size_t i = 0; i < members; ++i) {
    std::snprintf(key, sizeof key, "%02zu%03zu", i / 1000 % 100, i % 1000);
    std::uint8_t* m = fm01.add();
    filler(m, 693, random);
    put(m, 0, key);
    put(m, 318, i % 3 ? "19" : "  ");
    for (int d = 0; d < 2; ++d) {
      std::uint8_t* r = fm02.add();
      filler(r, 200, random);
      put(r, 0, key);
      put(r, 5, d ? "01" : "02");
      std::memset(r + 70, i % 5 ? 0x00 : ' ', 3);
      r[73] = i % 5 ? 0x0C : ' ';
    }
    std::uint8_t* r = fm03.add();
    filler(r, 85, random);
    put(r, 0, key);
    put(r, 5, "0001");
    if (i < 1000) {
      std::uint8_t* n = fm00.add();  // stale names: the FM00 step replaces them
      filler(n, 35, random);
      put(n, 0, key);
      put(n, 32, key + 2);
      std::uint8_t* f4 = fm04.add();
      filler(f4, 82, random);
      std::snprintf(key, sizeof key, "%06zu", i);
      put(f4, 0, key);
      std::uint8_t* h1 = fhm01.add();
      filler(h1, 514, random);
      std::snprintf(key, sizeof key, "%019zu", i);
      put(h1, 0, key);
      std::uint8_t* h2 = fhm02.add();
      filler(h2, 214, random);
      std::snprintf(key, sizeof key, "%021zu", i);
      put(h2, 0, key);
    }
  }
  for (auto* f : {&fm01, &fm00, &fm02, &fm03, &fm04, &fhm01, &fhm02}) shuffle(*f, random);
  clearFolder();
  for (auto* f : {&fm01, &fm00, &fm02, &fm03, &fm04, &fhm01, &fhm02})
    if (!create(*f)) return;
  // The bound covers the bytes the program moves: the files it reads, and FM00 as built from FM01.
  std::vector<FileData> all{fm01, fm02, fm03, fm04, fhm01, fhm02};
  FileData names{&kFM00, {}};
  for (std::size_t i = 0; i < members; ++i) {
    std::uint8_t* n = names.add();
    const std::uint8_t* m = &fm01.bytes[i * 693];
    std::memcpy(n, m, 2);
    std::memcpy(n + 2, m + 13, 30);
    std::memcpy(n + 32, m + 2, 3);
  }
  all.push_back(names);
  Measure bound = inChild([&] { physicalBound(all); });
  Measure run = program("packmbr");
  report("packmbr", members, totalBytes(all), bound, run);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--run") return runProgram(argv[2]);
  std::filesystem::path folder;
  if (argc > 1) {
    folder = argv[1];
    std::filesystem::create_directories(folder);
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-reorg-XXXXXX";
    folder = mkdtemp(tmpl.data());
  }
  std::filesystem::create_directories(folder / "work");
  std::filesystem::current_path(folder);
  setenv("TEMP$", (folder / "work").c_str(), 1);
  std::printf("folder %s, sort budget %zu MiB, output bound %zu MiB\n", folder.c_str(),
              platform::sort::memoryBudget() >> 20, files::outputBudget() >> 20);
  std::printf("%-8s %9s %9s %9s %9s %7s %4s %9s %9s\n", "program", "records", "MiB", "bound s", "run s",
              "ratio", "<=5", "peak MiB", "sort+out");
  // An optional second argument picks one case: f70-5, f70-6, mbr, acc.
  std::string only = argc > 2 ? argv[2] : "";
  std::mt19937 random(20240131);
  if (only.empty() || only == "f70-5") benchFm70(100000, random);
  if (only.empty() || only == "f70-6") benchFm70(1000000, random);
  if (only.empty() || only == "mbr") benchPackmbr(100000, random);
  if (only.empty() || only == "acc") benchPackacc(1000000, random);
  clearFolder();
  return 0;
}
