// The rebuild skeleton through packf52 and packf70: key order, empty and missing files, every kind
// of failure leaving the old file byte for byte, the hold against other processes, and kills.
#include "reorg/skeleton.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/files/fault_hooks.h"
#include "platform/files/memory_settings.h"
#include "platform/runtime/interrupts.h"
#include "platform/sort/extsm.h"
#include "platform/screen/testing/tmux.h"
#include "reorg/programs.h"
#include "reorg/reorg_peer.h"
#include "reorg/test_support.h"

namespace reorg {
namespace {

using namespace reorg::testing;
using records::FileStatus;

Rec fr52(std::string_view key, std::string_view name, std::string_view code) {
  Rec r = rec(310, key);
  put(r, 10, name);
  put(r, 168, code);
  return r;
}

// An FM70 record: client, member, date CCYYMMDD, sequence, and the 4-byte field of the third key.
Rec fm70(std::string_view client, std::string_view member, std::string_view date, std::string_view seq,
         std::string_view third = "T001") {
  Rec r(150, ' ');
  put(r, 0, client);
  put(r, 2, member);
  put(r, 5, date);
  put(r, 13, seq);
  put(r, 72, third);
  return r;
}

std::vector<Rec> sorted(std::vector<Rec> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Shuffled FM70 records with unique keys.
std::vector<Rec> manyFm70(int n, unsigned seed) {
  std::vector<Rec> out;
  for (int i = 0; i < n; ++i) {
    char member[12], seq[12], third[12];  // room for any int
    std::snprintf(member, sizeof member, "%03d", i % 1000);
    std::snprintf(seq, sizeof seq, "%03d", i / 1000);
    std::snprintf(third, sizeof third, "%04d", i % 10000);
    out.push_back(fm70("01", member, "20240131", seq, third));
  }
  std::shuffle(out.begin(), out.end(), std::mt19937(seed));
  return out;
}

TEST(Rebuild, KeyDefinitionBlocksHaveTheirStatedSizes) {
  EXPECT_EQ(RebuildFile(kFR52).keyBlock.size(), 112u);
  EXPECT_EQ(RebuildFile(kFM70).keyBlock.size(), 390u);
  EXPECT_EQ(RebuildFile(kFM70).sortKeyBlock.size(), 40u);
}

TEST(Rebuild, RecordsStoredOutOfOrderComeBackInKeyOrder) {
  DataFolder dir;
  std::vector<Rec> stored = {fr52("0003", "Drei", "C"), fr52("0001", "Eins", "A"),
                             fr52("A000", "Buchstabe", "D"), fr52(" 000", "Blank", "E"),
                             fr52("0002", "Zwei", "B")};
  createFile(kFR52, stored);
  TestRun run;
  PR52B(run.reorg());
  EXPECT_EQ(run.ErrorFlag(), ' ');
  EXPECT_TRUE(run.errLines().empty());
  auto expected = sorted(stored);  // blank before digits before letters
  EXPECT_EQ(storedOrder(kFR52), expected);
  EXPECT_EQ(keyOrder(kFR52), expected);
}

TEST(Rebuild, Fm70ManyRecordsInKeyOrder) {
  DataFolder dir;
  auto stored = manyFm70(3000, 7);
  createFile(kFM70, stored);
  platform::sort::setMemoryBudget(64 * 1024);  // spill runs to work files, and merge them
  TestRun run;
  PM79B(run.reorg());
  platform::sort::setMemoryBudget(0);
  EXPECT_EQ(run.ErrorFlag(), ' ');
  EXPECT_EQ(storedOrder(kFM70), sorted(stored));
  // Work files are gone.
  EXPECT_TRUE(std::filesystem::is_empty(dir.work()));
}

TEST(Rebuild, EmptyFileIsRecreatedEmptyAndTicksTwice) {
  DataFolder dir;
  createFile(kFR52, {});
  TestRun run;
  PR52B(run.reorg());
  EXPECT_EQ(run.ErrorFlag(), ' ');
  FileStatus open;
  EXPECT_TRUE(keyOrder(kFR52, &open).empty());
  EXPECT_EQ(open, records::kStatusOk);
  EXPECT_EQ(run.clockReadings, 2);
}

TEST(Rebuild, MissingFileFailsTheStepAndIsNotCreated) {
  DataFolder dir;
  TestRun run("packf52");
  PR52B(run.reorg());
  EXPECT_EQ(run.ErrorFlag(), 'J');
  EXPECT_FALSE(std::filesystem::exists("FR52.DAT"));
  auto lines = run.errLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "packf52: FR52.DAT: Öffnen fehlgeschlagen (Status 35); FR52.DAT bleibt unverändert\n");
}

TEST(Rebuild, CenturyCollisionOnTheThirdKeyLeavesFm70Unchanged) {
  // Found at the write while the output bound holds every key written before; found by the index
  // the close builds when the two records come after what the bound holds (a few hundred records).
  struct Case {
    const char* what;
    std::size_t outputBudget;
    const char* operation;
  } cases[] = {{"within the output bound", 0, "FM70.DAT: Schreiben fehlgeschlagen (Status 22)"},
               {"beyond the output bound", 40 << 10, "FM70.DAT: Schließen fehlgeschlagen (Status 22)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DataFolder dir;
    // An older file without the third alternate key holds both records, after 600 others.
    std::vector<std::string_view> keys = kFM70.keys;
    keys.erase(keys.begin() + 3);
    std::vector<Rec> stored = {fm70("01", "923", "20240131", "001", "X001"),
                               fm70("01", "923", "19240131", "001", "X001"),
                               fm70("01", "924", "20240131", "001", "X002")};
    for (int i = 0; i < 600; ++i) {
      char member[12], third[12];  // room for any int
      std::snprintf(member, sizeof member, "%03d", i);
      std::snprintf(third, sizeof third, "%04d", i);
      stored.push_back(fm70("01", member, "20240131", "001", third));
    }
    createFile(kFM70.name, 150, keys, stored);
    std::string before = fileBytes("FM70.DAT");
    platform::files::setOutputBudget(c.outputBudget);
    TestRun run("packf70");
    PM79B(run.reorg());
    platform::files::setOutputBudget(0);
    EXPECT_EQ(run.ErrorFlag(), 'J');
    EXPECT_EQ(fileBytes("FM70.DAT"), before);
    EXPECT_FALSE(std::filesystem::exists("FM70.DAT.new"));
    auto lines = run.errLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.operation), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"0192319240131001\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"0192320240131001\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("haben denselben Alternativschlüssel 3"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("; FM70.DAT bleibt unverändert\n"), std::string::npos) << lines[0];
  }
}

// The shares take effect for the step: under an address-space limit the sort's budget and the
// output bound are both within what is left, and the output bound is the setting again after the run.
TEST(Rebuild, UnderAMemoryLimitTheStepTakesItsShares) {
  DataFolder dir;
  createFile(kFM70, manyFm70(50, 4));
  pid_t pid = fork();
  if (pid == 0) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + (80 << 20);
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(2);
    std::size_t sortBudget = 0, outputBound = 0;
    {
      TestRun run;
      Reorg& r = run.reorg();
      RebuildFile f(kFM70);
      r.RebuildStep(f, [&] {
        sortBudget = platform::sort::memoryBudget();
        outputBound = platform::files::outputBudget();
        r.InputProcedure(f);
      }, [&] { r.OutputProcedure(f); });
      r.Stop();
      if (r.failed()) _exit(3);
    }
    // 80 MiB less the cache of the file read and the reserve, halved; the room shrank a little
    // since the limit was set.
    bool shared = sortBudget <= (80 - 20) * (1 << 20) / 2 && sortBudget >= (80 - 24) * (1 << 20) / 2 &&
                  outputBound == sortBudget;
    bool restored = platform::files::outputBudget() == std::size_t{64} << 20;
    _exit(shared && restored ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Every failure of an operation of the step: the flag, one line naming the operation and status,
// and the old file byte for byte.
TEST(Rebuild, AnyFailureLeavesTheFileByteForByte) {
  struct Case {
    const char* what;
    std::uint16_t operation;
    int nth;
    FileStatus status;
    const char* expected;
  } cases[] = {
      {"second read", platform::files::FH_READ_NEXT, 2, records::kStatusCorrupt,
       ": Lesen fehlgeschlagen (Status 9/041)"},
      {"open for output", platform::files::FH_OPEN_OUTPUT, 1, records::kStatusNoPermission,
       ": Neuanlegen fehlgeschlagen (Status 37)"},
      {"third write", platform::files::FH_WRITE, 3, records::kStatusIoError, ": Schreiben fehlgeschlagen (Status 30)"},
      {"closing the new file", platform::files::FH_CLOSE, 2, records::kStatusIoError,
       ": Schließen fehlgeschlagen (Status 30)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DataFolder dir;
    std::vector<Rec> stored = {fr52("0003", "Drei", "C"), fr52("0001", "Eins", "A"),
                               fr52("0002", "Zwei", "B"), fr52("0004", "Vier", "D")};
    createFile(kFR52, stored);
    std::string before = fileBytes("FR52.DAT");
    platform::files::testing::failNth(c.operation, c.nth, c.status);
    TestRun run("packf52");
    PR52B(run.reorg());
    platform::files::testing::clearFailures();
    EXPECT_EQ(run.ErrorFlag(), 'J');
    EXPECT_EQ(fileBytes("FR52.DAT"), before);
    auto lines = run.errLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.expected), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("; FR52.DAT bleibt unverändert\n"), std::string::npos) << lines[0];
    EXPECT_EQ(storedOrder(kFR52), stored);
    EXPECT_FALSE(std::filesystem::exists("FR52.DAT.new"));
  }
}

// A file of another record length is not this file, whether it holds records or not.
TEST(Rebuild, AFileOfAnotherRecordLengthIsLeftAlone) {
  for (std::size_t records : {2u, 0u}) {
    for (std::size_t length : {300u, 320u}) {
      SCOPED_TRACE(std::to_string(records) + " records of " + std::to_string(length));
      DataFolder dir;
      std::vector<Rec> stored = {rec(length, "0002"), rec(length, "0001")};
      stored.resize(records);
      createFile("FR52.DAT", length, kFR52.keys, stored);
      std::string before = fileBytes("FR52.DAT");
      TestRun run("packf52");
      PR52B(run.reorg());
      EXPECT_EQ(run.ErrorFlag(), 'J');
      EXPECT_EQ(fileBytes("FR52.DAT"), before);
      auto lines = run.errLines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], "packf52: FR52.DAT: Öffnen fehlgeschlagen (Status 39): Satzlänge " + std::to_string(length) +
                              " statt 310; FR52.DAT bleibt unverändert\n");
    }
  }
}

// A work folder that takes no file fails the step once the sort spills; the line names the folder.
TEST(Rebuild, AFailedSortFailsTheStep) {
  DataFolder dir;
  auto stored = manyFm70(500, 3);
  createFile(kFM70, stored);
  std::string before = fileBytes("FM70.DAT");
  setenv("TEMP$", (dir.path() / "no-such-folder").c_str(), 1);  // spilled runs cannot be written
  platform::sort::setMemoryBudget(4096);
  TestRun run("packf70");
  PM79B(run.reorg());
  platform::sort::setMemoryBudget(0);
  EXPECT_EQ(run.ErrorFlag(), 'J');
  EXPECT_EQ(fileBytes("FM70.DAT"), before);
  EXPECT_EQ(run.errLines(), std::vector<std::string>{"packf70: FM70.DAT: Übergabe an die Sortierung fehlgeschlagen "
                                                     "(Status 30): Arbeitsordner " +
                                                     (dir.path() / "no-such-folder").string() +
                                                     ": nicht vorhanden; FM70.DAT bleibt unverändert\n"});
}

// An exception out of a step's procedures fails the step like any failure: one line, the old file,
// the sort given up with its work files, and the run goes on to its end.
TEST(Rebuild, AnExceptionInAStepFailsOnlyThatStep) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    const char* expected;
  } cases[] = {
      {"memory", [] { throw std::bad_alloc(); }, "test: FM70.DAT: nicht genug Speicher; FM70.DAT bleibt unverändert\n"},
      {"other", [] { throw std::runtime_error("kein Platz"); },
       "test: FM70.DAT: Fehler: kein Platz; FM70.DAT bleibt unverändert\n"},
  };
  for (const auto& c : cases) {
    for (bool inOutput : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (inOutput ? " in the output" : " in the input"));
      DataFolder dir;
      createFile(kFM70, manyFm70(600, 2));
      std::string before = fileBytes("FM70.DAT");
      platform::sort::setMemoryBudget(16 * 1024);  // records spilled to work files
      TestRun run;
      Reorg& r = run.reorg();
      RebuildFile f(kFM70);
      int seen = 0;
      auto throwAtHalf = [&](records::Bytes) {
        if (++seen == 300) c.raise();
        return Verdict::Keep;
      };
      r.RebuildStep(f, [&] { r.InputProcedure(f, inOutput ? RecordHook{} : throwAtHalf); },
                    [&] { r.OutputProcedure(f, inOutput ? throwAtHalf : RecordHook{}); });
      r.Stop();
      platform::sort::setMemoryBudget(0);
      EXPECT_EQ(ReorgPeer(r).ErrorFlag(), 'J');
      EXPECT_EQ(fileBytes("FM70.DAT"), before);
      EXPECT_EQ(run.errLines(), std::vector<std::string>{c.expected});
      EXPECT_TRUE(std::filesystem::is_empty(dir.work()));
      EXPECT_FALSE(std::filesystem::exists("FM70.DAT.new"));
    }
  }
}

// An interrupt abandons the running step with its line; no later step runs.
TEST(Rebuild, AnInterruptAbandonsTheStepAndEndsTheSteps) {
  DataFolder dir;
  std::vector<Rec> stored = {fr52("0002", "Zwei", "B"), fr52("0001", "Eins", "A"), fr52("0003", "Drei", "C")};
  createFile(kFR52, stored);
  createFile(kFM70, {fm70("01", "001", "20240101", "001")});
  std::string fr52Before = fileBytes("FR52.DAT"), fm70Before = fileBytes("FM70.DAT");
  TestRun run("packf52");
  Reorg& r = run.reorg();
  RebuildFile fr52File(kFR52), fm70File(kFM70);
  int written = 0;
  r.RebuildStep(fr52File, [&] { r.InputProcedure(fr52File); },
                [&] {
                  r.OutputProcedure(fr52File, [&](records::Bytes) {
                    if (++written == 2) platform::runtime::testing::setPendingInterrupt(SIGINT);
                    return Verdict::Keep;
                  });
                });
  bool ran = false;
  r.RebuildStep(fm70File, [&] { ran = true; }, [&] { ran = true; });
  r.Stop();
  EXPECT_EQ(ReorgPeer(r).EndInterrupted(), SIGINT);
  platform::runtime::testing::setPendingInterrupt(0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(written, 2);
  EXPECT_EQ(fileBytes("FR52.DAT"), fr52Before);
  EXPECT_EQ(fileBytes("FM70.DAT"), fm70Before);
  EXPECT_EQ(run.errLines(),
            std::vector<std::string>{"packf52: FR52.DAT: durch SIGINT unterbrochen; FR52.DAT bleibt unverändert\n"});
}

// On a terminal the cursor waits below row 1 from the start, row 1 is drawn with the cursor saved
// and put back, and a failure line is written where the cursor waits; then row 1 is drawn again.
TEST(Rebuild, OnATerminalTheFailureLineHasARowOfItsOwn) {
  DataFolder dir;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 84;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  std::FILE* out = fdopen(dup(slave), "w");
  std::FILE* err = fdopen(dup(slave), "w");
  std::string shown;
  {
    TerminalScreen screen(out);
    ASSERT_TRUE(screen.drawing());
    Reorg r("packf52", kPR52BMessage, Environment{&screen, [] { return std::string("10000000"); }, err});
    ReorgPeer(r).ShowMessage();
    createFile(kFR52, {fr52("0002", "Zwei", "B"), fr52("0001", "Eins", "A")});
    platform::files::testing::failNth(platform::files::FH_WRITE, 2, records::kStatusIoError);
    PR52B(r);
    platform::files::testing::clearFailures();
  }
  std::fclose(out);
  std::fclose(err);
  close(slave);
  char buf[4096];
  fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<std::size_t>(n));
  close(master);
  const std::string message = "Die FR52-Datei wird reorganisiert - bitte warten!" + std::string(11, ' ');
  const std::string line = "packf52: FR52.DAT: Schreiben fehlgeschlagen (Status 30); FR52.DAT bleibt unverändert\r\n";
  EXPECT_EQ(shown.find("\x1b[2;1H\x1b" "7\x1b[1;1H"), 0u) << shown;
  auto at = shown.find(line);
  ASSERT_NE(at, std::string::npos) << shown;
  EXPECT_EQ(shown.substr(at - 2, 2), "\x1b" "8") << shown;  // where the cursor was put back
  // Row 1 again after the line (the message and the bar at its first tick), the cursor put back.
  std::string after = shown.substr(at + line.size());
  EXPECT_EQ(after.find("\x1b" "7\x1b[1;1H" + message + "\x1b" "8"), 0u) << after;
  EXPECT_NE(after.find("\x1b[1;64H"), std::string::npos) << after;
  EXPECT_EQ(after.substr(after.size() - 2), "\x1b" "8") << after;
}

// A child process that opens a file and keeps it until told to end.
class Holder {
 public:
  Holder(const std::function<void()>& body) {
    int go[2], done[2];
    EXPECT_EQ(pipe(go), 0);
    EXPECT_EQ(pipe(done), 0);
    pid_ = fork();
    if (pid_ == 0) {
      body();
      char c = 'x';
      (void)!write(done[1], &c, 1);
      (void)!read(go[0], &c, 1);
      _exit(0);
    }
    close(go[0]);
    close(done[1]);
    char c;
    (void)!read(done[0], &c, 1);
    close(done[0]);
    tell_ = go[1];
  }
  ~Holder() {
    char c = 'x';
    (void)!write(tell_, &c, 1);
    close(tell_);
    int st;
    waitpid(pid_, &st, 0);
  }

 private:
  pid_t pid_;
  int tell_;
};

TEST(Rebuild, AFileInUseElsewhereIsNotTouched) {
  DataFolder dir;
  std::vector<Rec> stored = {fr52("0002", "Zwei", "B"), fr52("0001", "Eins", "A")};
  createFile(kFR52, stored);
  Holder other([] {
    static Rec area(310);
    static auto block = platform::files::buildKeyDefinitionBlock(keyDefsOf(kFR52));
    static auto fcb = platform::files::indexedFile("FR52.DAT", area, block.data());
    fcb.FCBLockMode = platform::files::LOCK_SHARED;
    platform::files::EXTFH(platform::files::FH_OPEN_I_O, fcb);
  });
  TestRun run("packf52");
  PR52B(run.reorg());
  EXPECT_EQ(run.ErrorFlag(), 'J');
  EXPECT_EQ(storedOrder(kFR52), stored);
  EXPECT_EQ(run.errLines(), std::vector<std::string>{"packf52: FR52.DAT: Öffnen fehlgeschlagen (Status 9/065: ist von "
                                                     "einem anderen Prozess gesperrt); FR52.DAT bleibt unverändert\n"});
}

// What stands at the name says why a file does not open: a link is never followed, a folder is no
// data file.
TEST(Rebuild, TheLineSaysWhyAFileDoesNotOpen) {
  DataFolder dir;
  createFile("OTHER.DAT", 310, kFR52.keys, {fr52("0001", "Eins", "A")});
  struct Case {
    const char* what;
    const char* reason;
  } cases[] = {{"link", "Status 37: ist ein Verweis"}, {"folder", "Status 37: ist keine gewöhnliche Datei"}};
  for (const auto& c : cases) {
    std::filesystem::remove_all("FR52.DAT");
    if (std::string(c.what) == "link") std::filesystem::create_symlink("OTHER.DAT", "FR52.DAT");
    else std::filesystem::create_directory("FR52.DAT");
    TestRun run("packf52");
    PR52B(run.reorg());
    EXPECT_EQ(run.errLines(), std::vector<std::string>{"packf52: FR52.DAT: Öffnen fehlgeschlagen (" + std::string(c.reason) +
                                                       "); FR52.DAT bleibt unverändert\n"});
  }
  EXPECT_EQ(storedOrder("OTHER.DAT"), std::vector<Rec>{fr52("0001", "Eins", "A")});
}

TEST(Rebuild, OthersAreKeptOutWhileTheStepHoldsTheFile) {
  DataFolder dir;
  createFile(kFR52, {fr52("0002", "Zwei", "B"), fr52("0001", "Eins", "A")});
  // Between the read and the replacement another process tries to open the file.
  FileStatus seen;
  RebuildFile f(kFR52);
  TestRun run;
  Reorg& r = run.reorg();
  r.RebuildStep(f, [&] { r.InputProcedure(f); },
                [&] {
                  int fds[2];
                  ASSERT_EQ(pipe(fds), 0);
                  pid_t pid = fork();
                  if (pid == 0) {
                    Rec area(310);
                    auto block = platform::files::buildKeyDefinitionBlock(keyDefsOf(kFR52));
                    auto fcb = platform::files::indexedFile("FR52.DAT", area, block.data());
                    fcb.FCBLockMode = platform::files::LOCK_SHARED;
                    platform::files::EXTFH(platform::files::FH_OPEN_I_O, fcb);
                    (void)!write(fds[1], &fcb.FCBStatus, 2);
                    _exit(0);
                  }
                  (void)!read(fds[0], &seen, 2);
                  waitpid(pid, nullptr, 0);
                  close(fds[0]);
                  close(fds[1]);
                  r.OutputProcedure(f);
                });
  r.Stop();
  EXPECT_EQ(seen, records::kStatusFileLocked);
  EXPECT_EQ(ReorgPeer(r).ErrorFlag(), ' ');
}

// Killed at a random moment, many times: the file is always the old one or the complete new one.
TEST(Rebuild, KilledAtARandomMomentLeavesTheOldFileOrTheNewOne) {
  DataFolder dir;
  auto stored = manyFm70(2000, 11);
  createFile(kFM70, stored);
  const std::string original = fileBytes("FM70.DAT");
  const auto keyOrdered = sorted(stored);

  auto runChild = [] {
    pid_t pid = fork();
    if (pid == 0) {
      std::FILE* devnull = std::fopen("/dev/null", "w");
      RecordingScreen screen;
      Reorg r("packf70", kPM79BMessage, Environment{&screen, timeOfDay, devnull});
      PM79B(r);
      _exit(0);
    }
    return pid;
  };
  // How long a whole run takes here.
  auto t0 = std::chrono::steady_clock::now();
  waitpid(runChild(), nullptr, 0);
  auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  ASSERT_EQ(storedOrder(kFM70), keyOrdered);

  // The delays spread over a whole run; they follow the machine's speed, so that kills land both
  // before and after the replacement however loaded it is.
  std::mt19937 random(12345);
  long maxDelay = whole.count() * 5 / 4;
  int oldSeen = 0, newSeen = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  for (int i = 0; i < 200 && std::chrono::steady_clock::now() < deadline; ++i) {
    {
      std::ofstream out("FM70.DAT", std::ios::binary | std::ios::trunc);
      out << original;
    }
    std::filesystem::remove("FM70.DAT-wal");
    std::filesystem::remove("FM70.DAT-shm");
    std::uniform_int_distribution<long> delay(0, maxDelay);
    pid_t pid = runChild();
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    FileStatus open;
    auto inKeyOrder = keyOrder(kFM70, &open);
    ASSERT_EQ(open, records::kStatusOk) << "iteration " << i;
    ASSERT_EQ(inKeyOrder, keyOrdered) << "iteration " << i;
    auto inStoredOrder = storedOrder(kFM70);
    if (inStoredOrder == keyOrdered) {
      ++newSeen;
      if (WIFEXITED(status)) maxDelay = maxDelay * 9 / 10;  // finished before the kill
    } else {
      ASSERT_EQ(inStoredOrder, stored) << "iteration " << i;
      ASSERT_EQ(fileBytes("FM70.DAT"), original) << "iteration " << i;
      ++oldSeen;
      if (oldSeen > 4 * (newSeen + 1)) maxDelay = maxDelay * 11 / 10;
    }
  }
  EXPECT_GT(oldSeen, 0);
  std::printf("killed runs: %d left the old file, %d the new one\n", oldSeen, newSeen);
}

}  // namespace
}  // namespace reorg

namespace reorg {
namespace {

TEST(Programs, ExitCodeIsZeroEvenWhenAStepFails) {
  testing::DataFolder dir;
  unsetenv("TEMP$");
  std::string cmd = std::string(REORG_BIN_DIR) + "/packf52 >out.txt 2>err.txt";
  int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0);
  EXPECT_EQ(testing::fileBytes("out.txt"), "");  // not a terminal: nothing drawn
  std::string err = testing::fileBytes("err.txt");
  // One line for the missing TEMP$, one for the failed step.
  EXPECT_NE(err.find("TEMP$"), std::string::npos) << err;
  EXPECT_NE(err.find("packf52: FR52.DAT: Öffnen fehlgeschlagen (Status 35); FR52.DAT bleibt unverändert\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

// On a terminal (a tmux pane, the cursor at its top as after `clear`), row 1 holds the message and
// every line stands whole on a row of its own below it, those of the layers below (the work
// folder that TEMP$ does not name, a refused memory setting) as well as the failure's.
TEST(Programs, OnATerminalEveryLineStandsWholeBelowRowOne) {
  if (!platform::screen::testing::TmuxServer::available()) GTEST_SKIP() << "tmux is not installed";
  testing::DataFolder dir;
  platform::screen::testing::TmuxServer tmux("reorg-lines");
  const std::string command = "printf '\\033[H\\033[2J'; cd '" + std::filesystem::current_path().string() +
                              "' && env -u 'TEMP$' TMPDIR='" + dir.work().string() + "' TARMIK_SORT_BUDGET=viel " +
                              REORG_BIN_DIR + "/packf52; echo EXIT=$?; sleep 30";
  tmux.newSession("p", 120, 20, "\"" + command + "\"");
  ASSERT_TRUE(tmux.waitFor("p", {"EXIT=0"})) << tmux.last;
  std::istringstream screen(tmux.last);
  std::vector<std::string> rows;
  for (std::string row; std::getline(screen, row);) rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[0].rfind("Die FR52-Datei wird reorganisiert - bitte warten!", 0), 0u) << tmux.last;
  EXPECT_EQ(rows[1].rfind("TARMIK_SORT_BUDGET=viel ist keine ", 0), 0u) << tmux.last;
  EXPECT_EQ(rows[2], "Dateinamen mit $TEMP$: weder dd_TEMP$ noch TEMP$ ist gesetzt; verwendet wird " +
                         dir.work().string()) << tmux.last;
  EXPECT_EQ(rows[3], "packf52: FR52.DAT: Öffnen fehlgeschlagen (Status 35); FR52.DAT bleibt unverändert") << tmux.last;
  EXPECT_EQ(rows[4], "EXIT=0") << tmux.last;
}


// Memory that the sort cannot have ends neither the program nor the run: the step fails with its
// line, the file stays, exit code 0.
TEST(Programs, MemoryThatCannotBeHadFailsTheStepWithExitCodeZero) {
  testing::DataFolder dir;
  testing::createFile(kFM70, manyFm70(3000, 5));
  std::string before = testing::fileBytes("FM70.DAT");
  pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("err.txt", "w", stderr)) _exit(3);
    platform::sort::setMemoryBudget(64 * 1024);  // blocks of 16 KiB
    platform::sort::testing::failAllocation(3);
    ReorgEntry("packf70", kPM79BMessage, PM79B);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::fileBytes("FM70.DAT"), before);
  EXPECT_EQ(testing::fileBytes("err.txt"),
            "packf70: FM70.DAT: Übergabe an die Sortierung fehlgeschlagen (Status 9/101): nicht genug Speicher; "
            "FM70.DAT bleibt unverändert\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.work()));
}

// An owner who is not in his file's group could not give the file built anew its group: the
// program says so at once, naming the group, and rebuilds nothing; in his own group it rebuilds.
TEST(Programs, AFileWhoseGroupTheUserIsNotInIsSaidAtOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  testing::DataFolder dir;
  auto stored = manyFm70(50, 6);
  testing::createFile(kFM70, stored);
  testing::giveFolder(dir.path(), 4343, 0);
  std::string before = testing::fileBytes("FM70.DAT");
  EXPECT_EQ(testing::runAsUser(4343, "packf70", PM79B),
            "packf70: FM70.DAT: die Gruppe root kann nicht behalten werden (der Benutzer gehört ihr nicht an); "
            "FM70.DAT bleibt unverändert\n");
  EXPECT_EQ(testing::fileBytes("FM70.DAT"), before);
  EXPECT_TRUE(testing::filesIn(dir.work()).empty());
  testing::giveFolder(dir.path(), 4343, 4343);
  EXPECT_EQ(testing::runAsUser(4343, "packf70", PM79B), "");
  EXPECT_EQ(testing::storedOrder(kFM70), sorted(stored));
}

// Waits until the program holds a sort work file in `folder` (unnamed, it shows among the
// process's descriptors as "<folder>/#<inode> (deleted)"); false when the program ended first.
bool waitForWorkFile(const std::filesystem::path& folder, pid_t pid) {
  const std::string prefix = std::filesystem::absolute(folder).string() + "/";
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (;;) {
    std::error_code ec;
    for (std::filesystem::directory_iterator e(fds, ec), end; !ec && e != end; e.increment(ec))
      if (std::filesystem::read_symlink(e->path(), ec).string().rfind(prefix, 0) == 0 && !ec) return true;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Ctrl-C while the sort spills: the old file, no work file, one line, and the run ends through
// SIGINT.
TEST(Programs, AnInterruptLeavesTheOldFileAndNoWorkFile) {
  testing::DataFolder dir;
  testing::createFile(kFM70, manyFm70(30000, 8));
  std::string before = testing::fileBytes("FM70.DAT");
  pid_t pid = testing::startProgram("packf70", "65536");
  ASSERT_TRUE(waitForWorkFile(dir.work(), pid)) << "the run ended before its sort spilled";
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(testing::fileBytes("FM70.DAT"), before);
  EXPECT_TRUE(testing::filesIn(dir.work()).empty());
  EXPECT_FALSE(std::filesystem::exists("FM70.DAT.new"));
  EXPECT_EQ(testing::fileBytes("err.txt"),
            "packf70: FM70.DAT: durch SIGINT unterbrochen; FM70.DAT bleibt unverändert\n");
}

// A run killed while its sort spills leaves no work file (it has no name), and the next run works.
TEST(Programs, AKilledRunLeavesNoWorkFile) {
  testing::DataFolder dir;
  auto stored = manyFm70(30000, 9);
  testing::createFile(kFM70, stored);
  pid_t pid = testing::startProgram("packf70", "65536");
  ASSERT_TRUE(waitForWorkFile(dir.work(), pid)) << "the run ended before its sort spilled";
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(testing::filesIn(dir.work()).empty());
  pid = testing::startProgram("packf70");
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(testing::filesIn(dir.work()).empty());
  EXPECT_EQ(testing::fileBytes("err.txt"), "");
  EXPECT_EQ(testing::storedOrder(kFM70), sorted(stored));
}
}  // namespace
}  // namespace reorg
