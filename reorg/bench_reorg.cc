// Benchmark of the reorganisation programs, run by hand (not a test):
//
//   bench_reorg [FOLDER [CASE]]  (FOLDER default $TMPDIR, else /tmp; CASE f70-5, f70-6, mbr or acc,
//                                 default every case)
//
// It works in a fresh folder of its own under FOLDER, which must exist, and removes that folder
// at the end, also when it is stopped (bench/bench_folder.h); nothing else in FOLDER is touched.
//
// For each case it builds the files with their records in shuffled stored order, then measures in
// a child process each: the physical bound (the same records, each file sorted on its prime key in
// memory and written to a flat file with fsync) and the program's run. It prints the times, their
// ratio and the peak memory of the program's process against the sort's budget plus the output
// bound of the record-file handler (the memory an output build may hold for itself).
//
//   packf70  10^5 and 10^6 records of FM70.DAT; then the same records in the same stored order
//            loaded by `rftool load` into a new FM70.DAT (text lines "hex:..."), against packf70's time;
//            then a hundredth as many records more loaded into that file (rftool+: written in batches)
//   packacc  10^6 bookings in FM77.DAT (1000 clients in FM76.DAT, 1000 records in FM78/FMA1)
//   packmbr  10^5 members in FM01.DAT with 2 FM02 and 1 FM03 record each
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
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
#include "platform/files/memory_settings.h"
#include "platform/door/system_error.h"
#include "platform/sort/extsm.h"
#include "records/field.h"
#include "records/text.h"
#include "reorg/programs.h"
#include "testing/measure.h"

namespace {

using namespace reorg;
namespace files = platform::files;
namespace door = platform::door;

struct FileData {
  const FileLayout* layout;
  std::vector<std::uint8_t> bytes;  // the records, one after the other, in stored order
  std::size_t count() const { return bytes.size() / layout->recordLength; }
  records::Bytes record(std::size_t i) { return {&bytes[i * layout->recordLength], layout->recordLength}; }
  // A new record, to be filled.
  records::Bytes add() {
    bytes.resize(bytes.size() + layout->recordLength);
    return record(count() - 1);
  }
  // A new record of random capital letters, where the fields that matter are then put.
  records::Bytes addRandom(std::mt19937& random) {
    records::Bytes r = add();
    for (auto& b : r) b = static_cast<std::uint8_t>('A' + random() % 26);
    return r;
  }
};

void shuffle(FileData& f, std::mt19937& random) {
  std::size_t n = f.count(), len = f.layout->recordLength;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  std::vector<std::uint8_t> out(f.bytes.size());
  for (std::size_t i = 0; i < n; ++i) std::memcpy(&out[i * len], &f.bytes[order[i] * len], len);
  f.bytes.swap(out);
}

bool create(const FileData& f) {
  auto block = files::buildKeyDefinitionBlock(keyDefsOf(*f.layout));
  std::vector<std::uint8_t> area(f.layout->recordLength);
  auto fcb = files::indexedFile(f.layout->name, area, block.data());
  files::EXTFH(files::FH_OPEN_OUTPUT, fcb);
  for (std::size_t i = 0; i < f.count() && records::isOk(fcb.FCBStatus); ++i) {
    std::memcpy(area.data(), &f.bytes[i * area.size()], area.size());
    files::EXTFH(files::FH_WRITE, fcb);
  }
  if (records::isOk(fcb.FCBStatus)) files::EXTFH(files::FH_CLOSE, fcb);
  if (!records::isOk(fcb.FCBStatus)) {
    std::fprintf(stderr, "bench_reorg: %.*s kann nicht angelegt werden (Status %s)\n",
                 static_cast<int>(f.layout->name.size()), f.layout->name.data(), fcb.FCBStatus.describe().c_str());
    return false;
  }
  return true;
}

// A line on stderr that a file of the benchmark's own cannot be written; false.
bool cannotWrite(const std::string& name, int error) {
  std::fprintf(stderr, "bench_reorg: %s kann nicht geschrieben werden (%s)\n", name.c_str(),
               platform::door::systemErrorText(error).c_str());
  return false;
}

// The bound: every file sorted on its prime key in memory and written flat with fsync.
void physicalBound(const std::vector<FileData>& all) {
  for (const auto& f : all) {
    std::size_t len = f.layout->recordLength, n = f.count();
    std::size_t k = files::keyLength(keyDefsOf(*f.layout).front());
    std::vector<const std::uint8_t*> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = &f.bytes[i * len];
    std::sort(order.begin(), order.end(),
              [k](const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, k) < 0; });
    std::vector<std::uint8_t> out(n * len);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(&out[i * len], order[i], len);
    // An unnamed file in the current folder: it goes with its descriptor.
    const std::string name = "bound-" + std::string(f.layout->name);
    door::Fd fd;
    if (door::makeUnnamedFile(".", fd) != door::Why::None) {
      cannotWrite(name, door::lastErrno());
      _exit(1);
    }
    if (!door::writeAll(fd.get(), out.data(), out.size()) || ::fsync(fd.get()) != 0) {
      cannotWrite(name, errno);
      _exit(1);
    }
  }
}

struct Measure {
  double seconds;
  double peakMiB;
  int exitCode;
};

// Runs `work` in a child process: its wall time.
Measure inChild(const std::function<void()>& work) {
  bench::Stopwatch clock;
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    if (!bench::diesWithParent(parent)) _exit(1);
    work();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {clock.seconds(), 0, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

using bench::peakKiB;

// The program that a fresh image of this executable runs (see runProgram), named in its
// environment rather than on its command line, so that no argument makes the benchmark run a
// program in the folder it was started in.
constexpr const char* kRunVariable = "TARMIK_BENCH_REORG_RUN";

// Runs a program in a fresh process image (this executable with kRunVariable set), so that its
// peak memory is its own and not the benchmark's data: wall time and peak (which the program
// writes to its standard output).
Measure program(const char* name) {
  int out[2];
  if (pipe(out) != 0) return {0, -1, -1};
  bench::Stopwatch clock;
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    if (!bench::diesWithParent(parent)) _exit(1);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    setenv(kRunVariable, name, 1);
    execl("/proc/self/exe", "bench_reorg", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string said;
  char buf[64];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;)
    if (n > 0) said.append(buf, static_cast<std::size_t>(n));
    else if (errno != EINTR) break;
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  double peak = said.empty() ? -1 : static_cast<double>(std::atol(said.c_str())) / 1024;
  return {clock.seconds(), peak, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Runs another program of the build (beside this one) with `args`, its output and failure lines
// into `log`: wall time and exit code.
Measure sibling(const char* name, const std::vector<std::string>& args, const char* log) {
  std::array<char, 4096> self{};
  ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  std::string path = std::filesystem::path(std::string(self.data(), n > 0 ? static_cast<std::size_t>(n) : 0))
                         .replace_filename(name)
                         .string();
  door::Opened out;
  if (door::openOrCreateFile(log, door::Access::ReadWrite, 0600, out) == door::Why::None) ::ftruncate(out.fd.get(), 0);
  bench::Stopwatch clock;
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    if (!bench::diesWithParent(parent)) _exit(1);
    if (out.fd) {
      dup2(out.fd.get(), STDOUT_FILENO);
      dup2(out.fd.get(), STDERR_FILENO);
    }
    std::vector<char*> argv{const_cast<char*>(name)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {clock.seconds(), -1, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class NoScreen : public Screen {
 public:
  void Show(int, int, std::string_view) override {}
};

// The side of kRunVariable: runs the program in the current folder, writes its peak (KiB) to the
// standard output.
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
    std::printf("%ld\n", peakKiB());
    return r.failed() ? 3 : 0;
  }
  return 2;
}

// One row of the table; false when the program failed.
bool report(const char* what, std::size_t records, std::size_t bytes, const Measure& bound,
            const Measure& run) {
  double limit = static_cast<double>(platform::sort::memoryBudget() + files::outputBudget()) / (1 << 20);
  std::printf("%-8s %9zu %9.1f %9.2f %9.2f %7.2f %s %9.1f %9.1f %s\n", what, records,
              static_cast<double>(bytes) / (1 << 20), bound.seconds, run.seconds,
              run.seconds / bound.seconds, run.seconds / bound.seconds <= 5 ? "ok  " : "ÜBER",
              run.peakMiB, limit, run.peakMiB <= limit ? "ok" : "ÜBER");
  if (run.exitCode != 0) std::printf("         das Programm endete mit %d\n", run.exitCode);
  std::fflush(stdout);
  return run.exitCode == 0;
}

// The benchmark's own folder (see main).
std::string gHome;

// A case's own folder in the benchmark's, the current folder while the case runs; it goes with
// everything the case wrote when the case ends.
class CaseFolder {
 public:
  bool enter(const char* name) {
    if (own_.make(gHome, name) == door::Why::None && ::chdir(own_.path().c_str()) == 0) return true;
    std::fprintf(stderr, "bench_reorg: kein Verzeichnis für den Fall %s\n", name);
    return false;
  }
  ~CaseFolder() {
    if (::chdir(gHome.c_str()) != 0) std::perror(gHome.c_str());
  }

 private:
  door::OwnFolder own_;
};

// Prints the output of a program run (its log file).
void showLog(const char* log) {
  std::string text;
  if (door::readSmallFile(log, text, std::size_t{16} << 20) != door::Why::None) text = "(kein Protokoll)\n";
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

std::size_t totalBytes(const std::vector<FileData>& all) {
  std::size_t n = 0;
  for (const auto& f : all) n += f.bytes.size();
  return n;
}

// The bound of the files `all` hold, then the program's run on them: their row of the table.
// False when either failed (the bound's line is on stderr; the program is not run then).
bool boundAndRun(const char* name, std::size_t records, const std::vector<FileData>& all, Measure* run = nullptr) {
  Measure bound = inChild([&] { physicalBound(all); });
  if (bound.exitCode != 0) return false;
  Measure ran = program(name);
  if (run) *run = ran;
  return report(name, records, totalBytes(all), bound, ran);
}

// Puts the fields of FM70 record `i` that matter (every key of it differs from those of every
// other i) over a record of random letters.
void fillFm70(records::Bytes r, std::size_t i) {
  records::setText(r, {0, 2}, "01");
  records::setDigits(r, {2, 3}, i % 1000);
  records::setDigits(r, {5, 8}, 20000000 + i / 1000);
  records::setText(r, {13, 3}, "001");
  records::setDigits(r, {72, 4}, i / 1000 % 10000);
  records::setDigits(r, {114, 4}, i / 1000 % 10000);
}

// The records as the tool's load input: one line "hex:..." each; false with its line on stderr.
bool writeLoadInput(const char* path, FileData& data) {
  door::Opened text;
  if (door::createFileAt(AT_FDCWD, path, 0600, text) != door::Why::None) return cannotWrite(path, door::lastErrno());
  std::string lines;
  for (std::size_t i = 0; i < data.count(); ++i) {
    lines += "hex:" + records::hexText(data.record(i)) + "\n";
    if ((lines.size() >= (1 << 20) || i + 1 == data.count()) && !door::writeAll(text.fd.get(), lines.data(), lines.size()))
      return cannotWrite(path, errno);
    if (lines.size() >= (1 << 20)) lines.clear();
  }
  return true;
}

// Each case: false when it could not be measured (its line is on stderr, or in the table).
bool benchFm70(std::size_t n, std::mt19937& random) {
  FileData fm70{&kFM70, {}};
  for (std::size_t i = 0; i < n; ++i) fillFm70(fm70.addRandom(random), i);
  shuffle(fm70, random);
  CaseFolder here;
  if (!here.enter("packf70") || !create(fm70)) return false;
  std::vector<FileData> all{fm70};
  Measure run;
  if (!boundAndRun("packf70", n, all, &run)) return false;

  // The same records, in the same stored order, loaded by the record-file tool into a new file
  // (in a folder of its own beside packf70's).
  if (!writeLoadInput("fm70.txt", fm70)) return false;
  door::OwnFolder tool;
  if (tool.make(".", "rftool") != door::Why::None) return cannotWrite("rftool", door::lastErrno());
  const std::string loadedFile = tool.path() + "/FM70.DAT";
  std::vector<std::string> createArgs{"create", loadedFile, std::to_string(kFM70.recordLength)};
  createArgs.insert(createArgs.end(), kFM70.keys.begin(), kFM70.keys.end());
  Measure created = sibling("rftool", createArgs, "rftool.txt");
  Measure loaded = created.exitCode == 0 ? sibling("rftool", {"load", loadedFile, "fm70.txt"}, "rftool.txt") : created;
  double ratio = loaded.seconds / run.seconds;
  std::printf("%-8s %9zu %9.1f %9s %9.2f %7.2f %s (rftool load in eine neue Datei, gegen packf70: <= 3)\n", "rftool", n,
              static_cast<double>(totalBytes(all)) / (1 << 20), "", loaded.seconds, ratio, ratio <= 3 ? "ok  " : "ÜBER");
  if (loaded.exitCode != 0) {
    std::printf("         rftool endete mit %d:\n", loaded.exitCode);
    showLog("rftool.txt");
    return false;
  }

  // Then a few more records into that file, just under a hundredth of what it holds: the tool
  // writes them into the file in batches.
  std::size_t more = n / 101;
  FileData added{&kFM70, {}};
  for (std::size_t i = 0; i < more; ++i) fillFm70(added.addRandom(random), n + i);
  if (!writeLoadInput("more.txt", added)) return false;
  Measure extra = sibling("rftool", {"load", loadedFile, "more.txt"}, "rftool.txt");
  std::printf("%-8s %9zu %9.1f %9s %9.2f %7s      (rftool load in die Datei mit %zu Sätzen: %.3f ms je Satz)\n",
              "rftool+", more, static_cast<double>(added.bytes.size()) / (1 << 20), "", extra.seconds, "", n,
              extra.seconds * 1000 / static_cast<double>(more));
  if (extra.exitCode != 0) {
    std::printf("         rftool endete mit %d:\n", extra.exitCode);
    showLog("rftool.txt");
  }
  std::fflush(stdout);
  return extra.exitCode == 0;
}

bool benchPackacc(std::size_t bookings, std::mt19937& random) {
  FileData fm76{&kFM76, {}}, fm77{&kFM77, {}}, fm78{&kFM78, {}}, fma1{&kFMA1, {}};
  for (int c = 0; c < 1000; ++c) {
    records::Bytes r = fm76.addRandom(random);
    records::setPacked(r, FibuControlRecord::ClientCode, c);
    records::setPacked(r, FibuControlRecord::LastBookingNumber, 0);
  }
  for (std::size_t i = 0; i < bookings; ++i) {
    records::Bytes r = fm77.addRandom(random);
    records::setPacked(r, FibuBookingRecord::ClientCode, static_cast<std::int64_t>(i % 1000));
    records::setPacked(r, FibuBookingRecord::BookingNumber, static_cast<std::int64_t>(i / 1000));
  }
  for (std::size_t i = 0; i < 1000; ++i) {
    records::setDigits(fm78.addRandom(random), {0, 8}, i);
    records::setDigits(fma1.addRandom(random), {0, 9}, i);
  }
  for (auto* f : {&fm76, &fm77, &fm78, &fma1}) shuffle(*f, random);
  CaseFolder here;
  if (!here.enter("packacc")) return false;
  for (auto* f : {&fm76, &fm77, &fm78, &fma1})
    if (!create(*f)) return false;
  return boundAndRun("packacc", bookings, {fm76, fm77, fm78, fma1});
}

bool benchPackmbr(std::size_t members, std::mt19937& random) {
  FileData fm01{&kFM01, {}}, fm00{&kFM00, {}}, fm02{&kFM02, {}}, fm03{&kFM03, {}}, fm04{&kFM04, {}},
      fhm01{&kFHM01, {}}, fhm02{&kFHM02, {}};
  for (std::size_t i = 0; i < members; ++i) {
    // The member's key: client and member number, as digits.
    const std::size_t member = i % 1000, key = i / 1000 % 100 * 1000 + member;
    records::Bytes m = fm01.addRandom(random);
    records::setDigits(m, MemberRecord::Key, key);
    records::setText(m, MemberRecord::Century, i % 3 ? "19" : "  ");
    for (int d = 0; d < 2; ++d) {
      records::Bytes r = fm02.addRandom(random);
      records::setDigits(r, MemberDeptRecord::MemberKey, key);
      records::setText(r, {5, 2}, d ? "01" : "02");
      if (i % 5) records::setPacked(r, MemberDeptRecord::Amount, 0);
      else records::fill(r, MemberDeptRecord::Amount, ' ');
    }
    records::Bytes r = fm03.addRandom(random);
    records::setDigits(r, FM03Record::MemberKey, key);
    records::setText(r, {5, 4}, "0001");
    if (i < 1000) {
      records::Bytes n = fm00.addRandom(random);  // stale names: the FM00 step replaces them
      records::setDigits(n, {0, 5}, key);
      records::setDigits(n, NameIndexRecord::MemberNumber, member);
      records::setDigits(fm04.addRandom(random), {0, 6}, i);
      records::setDigits(fhm01.addRandom(random), {0, 19}, i);
      records::setDigits(fhm02.addRandom(random), {0, 21}, i);
    }
  }
  for (auto* f : {&fm01, &fm00, &fm02, &fm03, &fm04, &fhm01, &fhm02}) shuffle(*f, random);
  CaseFolder here;
  if (!here.enter("packmbr")) return false;
  for (auto* f : {&fm01, &fm00, &fm02, &fm03, &fm04, &fhm01, &fhm02})
    if (!create(*f)) return false;
  // The bound covers the bytes the program moves: the files it reads, and FM00 as built from FM01.
  std::vector<FileData> all{fm01, fm02, fm03, fm04, fhm01, fhm02};
  FileData names{&kFM00, {}};
  for (std::size_t i = 0; i < members; ++i) {
    records::Bytes n = names.add();
    records::ConstBytes m = fm01.record(i);
    records::copyField(n, NameIndexRecord::ClientCode, m, MemberRecord::ClientCode);
    records::copyField(n, NameIndexRecord::MemberName, m, MemberRecord::MemberName);
    records::copyField(n, NameIndexRecord::MemberNumber, m, MemberRecord::MemberNumber);
  }
  all.push_back(names);
  return boundAndRun("packmbr", members, all);
}

}  // namespace

int usage() {
  std::fprintf(stderr,
               "Aufruf: bench_reorg [VERZEICHNIS [FALL]]\n"
               "  FALL: f70-5, f70-6, mbr oder acc (Vorgabe: alle)\n"
               "  arbeitet in einem neuen Verzeichnis unter VERZEICHNIS (Vorgabe: $TMPDIR oder /tmp)\n"
               "  und entfernt es am Ende wieder\n");
  return 2;
}

int main(int argc, char** argv) {
  if (const char* name = std::getenv(kRunVariable); name && *name) return runProgram(name);
  if (argc > 3) return usage();
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-' || argv[i][0] == '\0') return usage();
  const std::string parent = argc > 1 ? argv[1] : bench::temporaryFolder();
  // The second argument picks one case.
  const std::string only = argc > 2 ? argv[2] : "";
  if (!only.empty() && only != "f70-5" && only != "f70-6" && only != "mbr" && only != "acc") {
    std::fprintf(stderr, "bench_reorg: unbekannter Fall \"%s\"\n", only.c_str());
    return usage();
  }
  return bench::runInFreshFolder("bench_reorg", parent, [&](const std::string& dir) {
    std::filesystem::path folder = std::filesystem::absolute(dir);
    gHome = folder.string();
    if (door::makeFolder((folder / "work").string(), 0700) != door::Why::None) return 1;
    std::filesystem::current_path(folder);
    setenv("TEMP$", (folder / "work").c_str(), 1);
    std::printf("Verzeichnis %s, Sortierbudget %zu MiB, Ausgabegrenze %zu MiB\n", folder.c_str(),
                platform::sort::memoryBudget() >> 20, files::outputBudget() >> 20);
    std::printf("%-8s %10s %9s %9s %9s %7s %4s %9s %9s\n", "Programm", "Sätze", "MiB", "Grenze s", "Lauf s",
                "Faktor", "<=5", "Max. MiB", "Sort+Ausg");
    std::mt19937 random(20240131);
    // A case that could not be measured (a disk too small, say) makes the exit code 1.
    bool ok = true;
    if (only.empty() || only == "f70-5") ok = benchFm70(100000, random) && ok;
    if (only.empty() || only == "f70-6") ok = benchFm70(1000000, random) && ok;
    if (only.empty() || only == "mbr") ok = benchPackmbr(100000, random) && ok;
    if (only.empty() || only == "acc") ok = benchPackacc(1000000, random) && ok;
    return ok ? 0 : 1;
  });
}
