// packacc: the booking counters of FM76.DAT, the repair of FM78.DAT's code, and what failures
// leave behind.
#include <algorithm>
#include <csignal>

#include "platform/files/fault_hooks.h"
#include "platform/runtime/interrupts.h"
#include "reorg/programs.h"
#include "reorg/reorg_peer.h"
#include "reorg/test_support.h"

namespace reorg {
namespace {

using namespace reorg::testing;
using records::FileStatus;
namespace files = platform::files;

Rec control(std::string_view client, std::int64_t last) {
  Rec r(100, ' ');
  put(r, 0, client);
  records::setPacked(r, FibuControlRecord::LastBookingNumber, last);
  return r;
}

Rec booking(std::string_view client, std::int64_t number) {
  Rec r(120, ' ');
  put(r, 0, client);
  records::setPacked(r, FibuBookingRecord::BookingNumber, number);
  return r;
}

Rec codeRecord(std::string_view key, std::string_view code) {
  Rec r = rec(30, key);
  put(r, 17, code);
  return r;
}

std::optional<std::int64_t> counterOf(const std::vector<Rec>& fm76, std::string_view client) {
  for (const auto& r : fm76)
    if (std::string_view(reinterpret_cast<const char*>(r.data()), 2) == client)
      return records::packed(r, FibuControlRecord::LastBookingNumber);
  return std::nullopt;
}

std::vector<Rec> sorted(std::vector<Rec> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct Accounting {
  std::vector<Rec> fm76 = {control("02", 1), control("01", 2), control("03", 44)};
  std::vector<Rec> fm77 = {booking("01", 12), booking("04", 3), booking("01", 5), booking("02", 7),
                           booking("01", 9)};
  std::vector<Rec> fm78 = {codeRecord("00000002", "   "), codeRecord("00000001", "1 3"), codeRecord("00000003", "A12"),
                           codeRecord("00000004", "123"), codeRecord("00000005", "000")};
  std::vector<Rec> fma1 = {rec(400, "000000002"), rec(400, "000000001")};

  void create() {
    createFile(kFM76, fm76);
    createFile(kFM77, fm77);
    createFile(kFM78, fm78);
    createFile(kFMA1, fma1);
  }
};

TEST(Packacc, CountersTakeTheHighestKeyedBookingOfEachClient) {
  DataFolder dir;
  Accounting a;
  a.create();
  TestRun run("packacc");
  PM7XB(run.reorg());
  EXPECT_EQ(run.ErrorFlag(), ' ');
  EXPECT_TRUE(run.errLines().empty());

  auto fm76 = storedOrder(kFM76);
  ASSERT_EQ(fm76.size(), 3u);  // no record for client 04, whose booking changes nothing
  EXPECT_EQ(counterOf(fm76, "01"), 12);
  EXPECT_EQ(counterOf(fm76, "02"), 7);
  EXPECT_EQ(counterOf(fm76, "03"), 44);  // no bookings: keeps its counter
  EXPECT_EQ(storedOrder(kFM77), sorted(a.fm77));
  EXPECT_EQ(storedOrder(kFMA1), sorted(a.fma1));
  EXPECT_TRUE(std::filesystem::is_empty(dir.work()));
}

TEST(Packacc, DigitCodeThatIsNotThreeDigitsBecomesZeros) {
  DataFolder dir;
  Accounting a;
  a.create();
  TestRun run;
  PM7XB(run.reorg());
  auto fm78 = storedOrder(kFM78);
  ASSERT_EQ(fm78.size(), 5u);
  const char* expected[] = {"000", "000", "000", "123", "000"};  // keys 1..5
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(records::text(fm78[i], FM78Record::DigitCode), expected[i]) << i;
    Rec unchangedElsewhere = sorted(a.fm78)[i];
    std::copy_n(fm78[i].begin() + 17, 3, unchangedElsewhere.begin() + 17);
    EXPECT_EQ(fm78[i], unchangedElsewhere);
  }
}

TEST(Packacc, EmptyBookingsChangeNoCounter) {
  DataFolder dir;
  Accounting a;
  a.fm77.clear();
  a.create();
  TestRun run;
  PM7XB(run.reorg());
  EXPECT_EQ(run.ErrorFlag(), ' ');
  EXPECT_EQ(storedOrder(kFM76), sorted(a.fm76));
  EXPECT_TRUE(storedOrder(kFM77).empty());
}

TEST(Packacc, TheBarGoesOnAcrossSteps) {
  DataFolder dir;
  Accounting a;
  a.create();
  TestRun run;
  PM7XB(run.reorg());
  // The test clock shows a new second at every reading, so every tick advanced the one bar.
  EXPECT_GT(run.clockReadings, 12);
  EXPECT_EQ(ReorgPeer(run.reorg()).progress().filledCells(), run.clockReadings % 12 + 1);
}

// A failure injected into one operation of the run: the files it did not reach byte for byte as
// they were, FM76.DAT rebuilt with what its counters say, and one failure line that says so. The
// counters go into FM76.DAT by a second rebuild after FM77.DAT's step. When FM77.DAT's step fails,
// FM77.DAT stays as it was and FM76.DAT gets the counters of the clients whose bookings were all
// handled (the bookings of 01, then 02's: 5, 9, 12, 7, 3 for 04 without a counter); when the
// second rebuild fails, the line says that they were not set and that the next run sets them.
TEST(Packacc, FailuresLeaveTheFilesTheyDidNotReach) {
  const std::vector<Rec> asBefore = sorted(Accounting{}.fm76);
  struct Case {
    const char* what;
    std::uint16_t operation;
    int nth;
    FileStatus status;
    std::vector<std::string> unchanged;  // byte for byte
    bool fm77Rebuilt;
    std::vector<std::int64_t> counters;  // of clients 01, 02, 03; FM76.DAT as before when empty
    std::string line;                    // the failure line
    bool lineHolds = false;              // `line` is only a part of it
  } cases[] = {
      // Writes: three of FM76.DAT, then FM77.DAT's.
      {"fourth booking written", files::FH_WRITE, 3 + 4, records::kStatusIoError, {"FM77.DAT", "FM78.DAT"}, false,
       {12, 1, 44},
       "packacc: FM77.DAT: Schreiben fehlgeschlagen (Status 30); FM77.DAT bleibt unverändert; FM76.DAT erhält "
       "die Buchungszähler der Mandanten vor \"02\", die der übrigen bleiben wie bisher\n"},
      {"first booking written", files::FH_WRITE, 3 + 1, records::kStatusIoError, {"FM77.DAT", "FM78.DAT"}, false,
       {},
       "packacc: FM77.DAT: Schreiben fehlgeschlagen (Status 30); FM77.DAT bleibt unverändert; FM76.DAT ist neu "
       "aufgebaut, seine Buchungszähler bleiben wie bisher\n"},
      {"a counter read", files::FH_READ_KEY, 2, records::kStatusCorrupt, {"FM77.DAT", "FM78.DAT"}, false,
       {12, 1, 44},
       "packacc: FM76.DAT: Lesen fehlgeschlagen (Status 9/041); FM77.DAT bleibt unverändert; FM76.DAT erhält "
       "die Buchungszähler der Mandanten vor \"02\", die der übrigen bleiben wie bisher\n"},
      // Closes before FM77's: FM76 view, FM76 output, FM77 view; FM77's output close is the fourth.
      {"FM77 replaced", files::FH_CLOSE, 4, records::kStatusIoError, {"FM77.DAT", "FM78.DAT"}, false,
       {12, 7, 44},
       "packacc: FM77.DAT: Schließen fehlgeschlagen (Status 30); FM77.DAT bleibt unverändert; FM76.DAT erhält "
       "die Buchungszähler dieses Laufs\n"},
      // Writes: 3 FM76, 5 FM77, then the first of the counters' rebuild of FM76.
      {"counters not set", files::FH_WRITE, 3 + 5 + 1, records::kStatusIoError, {"FM78.DAT"}, true, {},
       "packacc: FM76.DAT: Schreiben fehlgeschlagen (Status 30); FM76.DAT bleibt unverändert; die Buchungszähler "
       "dieses Laufs sind nicht gesetzt, der nächste Lauf setzt sie\n"},
      {"control file not reopened", files::FH_OPEN_I_O, 1, records::kStatusFileLocked, {"FM77.DAT"}, false, {},
       "packacc: FM76.DAT: Öffnen zum Ändern fehlgeschlagen (Status 9/065: ist von einem anderen Prozess gesperrt); "
       "FM77.DAT bleibt unverändert\n"},
      // Writes: 3 FM76, 5 FM77, 3 FM76 again (the counters), then FM78's: the earlier steps stand.
      {"FM78 written", files::FH_WRITE, 3 + 5 + 3 + 2, records::kStatusIoError, {"FM78.DAT", "FMA1.DAT"},
       true, {12, 7, 44}, "FM78.DAT: Schreiben fehlgeschlagen (Status 30)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DataFolder dir;
    Accounting a;
    a.create();
    std::vector<std::string> before;
    for (const auto& name : c.unchanged) before.push_back(fileBytes(name));
    files::testing::failNth(c.operation, c.nth, c.status);
    TestRun run("packacc");
    PM7XB(run.reorg());
    files::testing::clearFailures();
    EXPECT_EQ(run.ErrorFlag(), 'J');
    for (std::size_t i = 0; i < c.unchanged.size(); ++i)
      EXPECT_EQ(fileBytes(c.unchanged[i]), before[i]) << c.unchanged[i];
    auto fm76 = storedOrder(kFM76);
    if (c.counters.empty()) {
      EXPECT_EQ(fm76, asBefore);  // rebuilt, counters as they were
    } else {
      ASSERT_EQ(fm76.size(), 3u);
      EXPECT_EQ(counterOf(fm76, "01"), c.counters[0]);
      EXPECT_EQ(counterOf(fm76, "02"), c.counters[1]);
      EXPECT_EQ(counterOf(fm76, "03"), c.counters[2]);
    }
    if (c.fm77Rebuilt) {
      EXPECT_EQ(storedOrder(kFM77), sorted(a.fm77));
    }
    auto lines = run.errLines();
    ASSERT_EQ(lines.size(), 1u);
    if (c.lineHolds) {
      EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    } else {
      EXPECT_EQ(lines[0], c.line);
    }
  }
}

// An interrupt while FM77.DAT is written: FM77.DAT as it was, FM76.DAT rebuilt with its counters as
// they were, and the line says so.
TEST(Packacc, AnInterruptInTheBookingStepSetsNoCounter) {
  DataFolder dir;
  Accounting a;
  a.create();
  std::string fm77Before = fileBytes("FM77.DAT");
  // Clock readings: 4 + 4 for FM76.DAT's step, 6 for FM77.DAT's input; the signal comes with the
  // fourth return of FM77.DAT's output, when the bookings of 01 are all handled.
  int readings = 0;
  RecordingScreen screen;
  std::FILE* err = std::tmpfile();
  {
    Reorg r("packacc", kPM7XBMessage, Environment{&screen, [&] {
                                                    if (++readings == 4 + 4 + 6 + 4) platform::runtime::testing::setPendingInterrupt(SIGINT);
                                                    return std::string("10000000");
                                                  }, err});
    PM7XB(r);
    EXPECT_EQ(ReorgPeer(r).EndInterrupted(), SIGINT);
    platform::runtime::testing::setPendingInterrupt(0);
  }
  EXPECT_EQ(fileBytes("FM77.DAT"), fm77Before);
  EXPECT_EQ(storedOrder(kFM76), sorted(a.fm76));
  std::rewind(err);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
  EXPECT_STREQ(line,
               "packacc: FM77.DAT: durch SIGINT unterbrochen; FM77.DAT bleibt unverändert; FM76.DAT ist neu "
               "aufgebaut, seine Buchungszähler bleiben wie bisher\n");
  EXPECT_EQ(std::fgets(line, sizeof line, err), nullptr);
  std::fclose(err);
}

TEST(Packacc, MissingControlFileChangesNothing) {
  DataFolder dir;
  Accounting a;
  createFile(kFM77, a.fm77);
  createFile(kFM78, a.fm78);
  std::string fm77Before = fileBytes("FM77.DAT"), fm78Before = fileBytes("FM78.DAT");
  TestRun run("packacc");
  PM7XB(run.reorg());
  EXPECT_EQ(run.ErrorFlag(), 'J');
  EXPECT_FALSE(std::filesystem::exists("FM76.DAT"));
  EXPECT_EQ(fileBytes("FM77.DAT"), fm77Before);
  EXPECT_EQ(fileBytes("FM78.DAT"), fm78Before);
  auto lines = run.errLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "packacc: FM76.DAT: Öffnen fehlgeschlagen (Status 35); FM76.DAT bleibt unverändert\n");
}

}  // namespace
}  // namespace reorg
