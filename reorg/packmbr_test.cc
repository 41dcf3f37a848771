// packmbr: the name index from the member file, orphans dropped, the two repairs, missing history
// files, and failures in every step.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "platform/files/fault_hooks.h"
#include "reorg/programs.h"
#include "reorg/test_support.h"
#include "tools/rftool/rfutil.h"

namespace reorg {
namespace {

using namespace reorg::testing;
using records::FileStatus;
namespace files = platform::files;

Rec member(std::string_view key, std::string_view name, std::string_view century = "19") {
  Rec r = rec(693, key);
  put(r, 13, name);
  put(r, 318, century);
  put(r, 320, "650412");
  return r;
}

Rec nameIndex(std::string_view client, std::string_view name, std::string_view number) {
  Rec r(35, ' ');
  put(r, 0, client);
  put(r, 2, name);
  put(r, 32, number);
  return r;
}

Rec dept(std::string_view key, std::array<std::uint8_t, 4> amount = {0x00, 0x12, 0x34, 0x5C}) {
  Rec r = rec(200, key);
  std::copy(amount.begin(), amount.end(), r.begin() + 70);
  return r;
}

std::vector<Rec> sorted(std::vector<Rec> v) {
  std::sort(v.begin(), v.end());
  return v;
}

unsigned modeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct Members {
  std::vector<Rec> fm01 = {member("01002", "Zimmermann"), member("01001", "Adler"),
                           member("02001", "Adler")};
  std::vector<Rec> fm00 = {nameIndex("01", "Stale", "009"), nameIndex("01", "Adler", "001")};
  std::vector<Rec> fm02 = {dept("0100201"), dept("0100901"), dept("0100101"), dept("0200102")};
  std::vector<Rec> fm03 = {rec(85, "010020001"), rec(85, "030010001"), rec(85, "010010001")};
  std::vector<Rec> fm04 = {rec(82, "099999"), rec(82, "010010")};
  std::vector<Rec> fhm01 = {rec(514, "0100200000000000002"), rec(514, "0100100000000000001")};
  std::vector<Rec> fhm02 = {rec(214, "010020000000000000002"), rec(214, "010010000000000000001")};

  void create(bool withHistory = true) {
    createFile(kFM01, fm01);
    createFile(kFM00, fm00);
    createFile(kFM02, fm02);
    createFile(kFM03, fm03);
    createFile(kFM04, fm04);
    if (withHistory) {
      createFile(kFHM01, fhm01);
      createFile(kFHM02, fhm02);
    }
  }
};

const FileLayout* const kSteps[] = {&kFM01, &kFM00, &kFM02, &kFM03, &kFM04, &kFHM01, &kFHM02};

// Users of the tests that act as several users (run as root): two of the data folder's group.
constexpr uid_t kAnna = 4343, kBert = 4344;
constexpr gid_t kGroup = 4300;

// Runs `body` in a child process as `uid` of the group kGroup (root: uid and group 0), umask 002;
// what it returned, or "!ids" when the ids could not be taken.
std::string asUser(uid_t uid, const std::function<std::string()>& body) {
  if (uid == 0) return test_support::asUser(0, 0, {}, 002, body);
  return test_support::asUser(uid, kGroup, {kGroup}, 002, body);
}

// Runs a program as `uid`: its ErrorFlag, then its lines.
std::string runAs(uid_t uid, void (*program)(Reorg&)) {
  return asUser(uid, [&] {
    TestRun run("packmbr");
    program(run.reorg());
    std::string said(1, run.ErrorFlag());
    for (const auto& line : run.errLines()) said += line;
    return said;
  });
}

// The data folder given to the group kGroup (setgid), its files root's, of the group, `mode`.
void shareFolder(const DataFolder& dir, mode_t folderMode, mode_t fileMode) {
  ASSERT_EQ(chown(dir.path().c_str(), 0, kGroup), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), folderMode), 0);
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.is_regular_file()) {
      ASSERT_EQ(chown(e.path().c_str(), 0, kGroup), 0);
      ASSERT_EQ(chmod(e.path().c_str(), fileMode), 0);
    }
}

struct stat statOf(const std::filesystem::path& p) {
  struct stat st {};
  lstat(p.c_str(), &st);
  return st;
}

TEST(Packmbr, RebuildsEveryFileAndTheNameIndexFromTheMembers) {
  DataFolder dir;
  Members m;
  m.create();
  TestRun run("packmbr");
  PM10B(run.reorg());
  EXPECT_EQ(run.ErrorFlag(), ' ');
  EXPECT_TRUE(run.errLines().empty());

  EXPECT_EQ(storedOrder(kFM01), sorted(m.fm01));
  EXPECT_EQ(storedOrder(kFM00), (std::vector<Rec>{nameIndex("01", "Adler", "001"),
                                                  nameIndex("01", "Zimmermann", "002"),
                                                  nameIndex("02", "Adler", "001")}));
  // Orphans (member 01009 in FM02, 03001 in FM03) dropped, nothing else; FM04 is not checked.
  EXPECT_EQ(storedOrder(kFM02), (std::vector<Rec>{dept("0100101"), dept("0100201"), dept("0200102")}));
  EXPECT_EQ(storedOrder(kFM03), (std::vector<Rec>{rec(85, "010010001"), rec(85, "010020001")}));
  EXPECT_EQ(storedOrder(kFM04), sorted(m.fm04));
  EXPECT_EQ(storedOrder(kFHM01), sorted(m.fhm01));
  EXPECT_EQ(storedOrder(kFHM02), sorted(m.fhm02));
  // The extract stays in the work folder, private to the user, and nothing else.
  EXPECT_EQ(filesIn(dir.work()), std::vector<std::string>{"SAVE.DAT"});
  EXPECT_EQ(modeOf(dir.work() / "SAVE.DAT"), 0600u);
  EXPECT_EQ(fileBytes(dir.work() / "SAVE.DAT").size(), 3u * 35);
}

TEST(Packmbr, CenturyBelowEighteenBecomesNineteen) {
  struct Case {
    std::string before, after;
  } cases[] = {{"17", "19"}, {"00", "19"}, {"  ", "19"}, {std::string("\0\0", 2), "19"},
               {"18", "18"}, {"19", "19"}, {"20", "20"}, {"99", "99"}};
  DataFolder dir;
  Members m;
  m.fm01.clear();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    char key[6];
    std::snprintf(key, sizeof key, "01%03zu", i);
    m.fm01.push_back(member(key, "Name", cases[i].before));
  }
  m.create();
  TestRun run;
  PM10B(run.reorg());
  ASSERT_EQ(run.ErrorFlag(), ' ');
  auto fm01 = storedOrder(kFM01);
  ASSERT_EQ(fm01.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(records::text(fm01[i], MemberRecord::Century), cases[i].after) << i;
    Rec rest = m.fm01[i];
    put(rest, 318, cases[i].after);
    EXPECT_EQ(fm01[i], rest) << i;
  }
}

TEST(Packmbr, InvalidPackedAmountsBecomeZero) {
  using A = std::array<std::uint8_t, 4>;
  struct Case {
    A before, after;
  } cases[] = {
      {{' ', ' ', ' ', ' '}, {0, 0, 0, 0x0C}},
      {{0, 0, 0, 0}, {0, 0, 0, 0x0C}},
      {{0x0A, 0, 0, 0x0C}, {0, 0, 0, 0x0C}},        // a digit half above 9
      {{0, 0, 0, 0x09}, {0, 0, 0, 0x0C}},           // a sign half below A
      {{0x00, 0x12, 0x34, 0x5C}, {0x00, 0x12, 0x34, 0x5C}},
      {{0x00, 0x00, 0x00, 0x1D}, {0x00, 0x00, 0x00, 0x1D}},
      {{0x99, 0x99, 0x99, 0x9F}, {0x99, 0x99, 0x99, 0x9F}},
      {{0x00, 0x00, 0x00, 0x0A}, {0x00, 0x00, 0x00, 0x0A}},
  };
  DataFolder dir;
  Members m;
  m.fm02.clear();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "01001%02zu", i);
    m.fm02.push_back(dept(key, cases[i].before));
  }
  m.create();
  TestRun run;
  PM10B(run.reorg());
  ASSERT_EQ(run.ErrorFlag(), ' ');
  auto fm02 = storedOrder(kFM02);
  ASSERT_EQ(fm02.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_TRUE(std::equal(cases[i].after.begin(), cases[i].after.end(), fm02[i].begin() + 70)) << i;
}

TEST(Packmbr, MissingHistoryFilesAreCreatedEmpty) {
  DataFolder dir;
  Members m;
  m.create(/*withHistory=*/false);
  TestRun run;
  PM10B(run.reorg());
  EXPECT_EQ(run.ErrorFlag(), ' ');
  for (const FileLayout* f : {&kFHM01, &kFHM02}) {
    FileStatus open;
    EXPECT_TRUE(keyOrder(*f, &open).empty()) << f->name;
    EXPECT_EQ(open, records::kStatusOk) << f->name;
  }
}

// Failures that end the run before its end: what the run had not reached stays byte for byte,
// and one line says which file failed and which one is unchanged. A history file that cannot be
// created fails without looping; a missing FM04.DAT ends the run after its own step; without the
// work folder, or with a plain file in its place, nothing is touched and the line names the folder.
TEST(Packmbr, FailuresLeaveWhatTheRunDidNotReach) {
  std::vector<std::string> allSteps;
  for (const FileLayout* f : kSteps) allSteps.emplace_back(f->name);
  struct Case {
    const char* what;
    bool withHistory;
    std::function<void(const DataFolder&)> arrange;  // after the files are made
    std::vector<std::string> unchanged;               // byte for byte
    std::vector<std::string> missing;                 // not there after the run
    const FileLayout* rebuilt;                        // holds `holds` after the run, when set
    std::vector<Rec> holds;
    std::string line;  // the failure line; "{work}" stands for the work folder
  } cases[] = {
      {"history file not created", false,
       // Output opens: FM01, FM00, FM02, FM03, FM04, then the creation of FHM01.DAT.
       [](const DataFolder&) { files::testing::failNth(files::FH_OPEN_OUTPUT, 6, records::kStatusNoPermission); },
       {}, {"FHM01.DAT", "FHM02.DAT"}, nullptr, {},
       "packmbr: FHM01.DAT: Öffnen fehlgeschlagen (Status 35); FHM01.DAT bleibt unverändert\n"},
      {"FM04 missing", true, [](const DataFolder&) { std::filesystem::remove("FM04.DAT"); },
       {"FHM01.DAT", "FHM02.DAT"}, {"FM04.DAT"}, &kFM03, {rec(85, "010010001"), rec(85, "010020001")},
       "packmbr: FM04.DAT: Öffnen fehlgeschlagen (Status 35); FM04.DAT bleibt unverändert\n"},
      {"no work folder", true,
       [](const DataFolder& dir) { setenv("TEMP$", (dir.path() / "missing").c_str(), 1); },
       allSteps, {}, nullptr, {},
       "packmbr: SAVE.DAT: Neuanlegen fehlgeschlagen (Status 30): Arbeitsordner {work}: nicht vorhanden; "
       "FM01.DAT bleibt unverändert\n"},
      {"a plain file as work folder", true,
       [](const DataFolder& dir) {
         std::ofstream(dir.path() / "missing") << "plain";
         setenv("TEMP$", (dir.path() / "missing").c_str(), 1);
       },
       allSteps, {}, nullptr, {},
       "packmbr: SAVE.DAT: Neuanlegen fehlgeschlagen (Status 30): Arbeitsordner {work}: kein Ordner; "
       "FM01.DAT bleibt unverändert\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DataFolder dir;
    Members m;
    m.create(c.withHistory);
    std::vector<std::string> before;
    for (const auto& name : c.unchanged) before.push_back(fileBytes(name));
    c.arrange(dir);
    TestRun run("packmbr");
    PM10B(run.reorg());
    files::testing::clearFailures();
    EXPECT_EQ(run.ErrorFlag(), 'J');
    for (std::size_t i = 0; i < c.unchanged.size(); ++i)
      EXPECT_EQ(fileBytes(c.unchanged[i]), before[i]) << c.unchanged[i];
    for (const auto& name : c.missing) EXPECT_FALSE(std::filesystem::exists(name)) << name;
    if (c.rebuilt) {
      EXPECT_EQ(storedOrder(*c.rebuilt), c.holds);
    }
    std::string line = c.line;
    if (auto at = line.find("{work}"); at != std::string::npos)
      line.replace(at, 6, (dir.path() / "missing").string());
    auto lines = run.errLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], line);
  }
}

// A failure in step s: the files of steps before it rebuilt, its own and every later one byte for
// byte as they were.
TEST(Packmbr, AFailedStepLeavesItsFileAndEveryLaterOne) {
  for (int s = 0; s < 7; ++s) {
    SCOPED_TRACE(kSteps[s]->name);
    DataFolder dir;
    Members m;
    m.create();
    std::vector<std::string> before;
    for (const FileLayout* f : kSteps) before.push_back(fileBytes(f->name));
    // Output opens: one per step in order.
    files::testing::failNth(files::FH_OPEN_OUTPUT, s + 1, records::kStatusNoPermission);
    TestRun run("packmbr");
    PM10B(run.reorg());
    files::testing::clearFailures();
    EXPECT_EQ(run.ErrorFlag(), 'J');
    for (int t = 0; t < 7; ++t) {
      if (t < s)
        EXPECT_NE(fileBytes(kSteps[t]->name), before[t]) << kSteps[t]->name << " not rebuilt";
      else
        EXPECT_EQ(fileBytes(kSteps[t]->name), before[t]) << kSteps[t]->name << " changed";
    }
    auto lines = run.errLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::string(kSteps[s]->name) + ": Neuanlegen fehlgeschlagen (Status 37)"), std::string::npos)
        << lines[0];
  }
}

// One file of the seven in a group that the user is not in: said before the first step, so that
// no file is rebuilt.
TEST(Packmbr, AGroupTheUserIsNotInIsSaidBeforeAnyStep) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  DataFolder dir;
  Members m;
  m.create();
  giveFolder(dir.path(), 4343, 4343);
  ASSERT_EQ(chown("FM03.DAT", 4343, 0), 0);
  std::vector<std::string> before;
  for (const FileLayout* f : kSteps) before.push_back(fileBytes(f->name));
  EXPECT_EQ(runAsUser(4343, "packmbr", PM10B),
            "packmbr: FM03.DAT: die Gruppe root kann nicht behalten werden (der Benutzer gehört ihr nicht an); "
            "FM03.DAT bleibt unverändert\n");
  for (std::size_t i = 0; i < std::size(kSteps); ++i) EXPECT_EQ(fileBytes(kSteps[i]->name), before[i]) << kSteps[i]->name;
}

// A write of the extract that fails (here: the file size limit, as a full disk would) fails the
// member step; FM01.DAT and FM00.DAT stay as they were.
TEST(Packmbr, AFailedExtractWriteLeavesTheMemberFile) {
  DataFolder dir;
  Members m;
  m.fm01.clear();
  for (int i = 0; i < 2500; ++i) {  // 87,500 bytes of extract
    char key[32];  // room for any two ints
    std::snprintf(key, sizeof key, "%02d%03d", i / 1000, i % 1000);
    m.fm01.push_back(member(key, "Name"));
  }
  m.create();
  std::string fm01Before = fileBytes("FM01.DAT"), fm00Before = fileBytes("FM00.DAT");
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{70000, 70000};
    setrlimit(RLIMIT_FSIZE, &lim);
    TestRun run("packmbr");
    PM10B(run.reorg());
    auto lines = run.errLines();
    std::ofstream("lines.txt") << (lines.size() == 1 ? lines[0] : std::to_string(lines.size()) + " lines");
    _exit(run.ErrorFlag() == 'J' ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fileBytes("FM01.DAT"), fm01Before);
  EXPECT_EQ(fileBytes("FM00.DAT"), fm00Before);
  EXPECT_EQ(fileBytes("lines.txt"),
            "packmbr: SAVE.DAT: Schreiben fehlgeschlagen (Status 30): Datei zu groß; FM01.DAT bleibt unverändert\n");
}

// SAVE.DAT holds member data: the user's old one is replaced by a new file of this run, 0600, and
// nothing is ever written through a link; a link at the name stays as it is.
TEST(Packmbr, TheExtractIsMadeAnewAndNeverThroughALink) {
  DataFolder dir;
  Members m;
  m.create();
  const auto save = dir.work() / "SAVE.DAT";
  {  // a leftover of a killed run, readable by all
    std::ofstream(save) << "stale";
    std::filesystem::permissions(save, std::filesystem::perms(0644));
    TestRun run("packmbr");
    PM10B(run.reorg());
    EXPECT_EQ(run.ErrorFlag(), ' ');
    EXPECT_EQ(modeOf(save), 0600u);
    EXPECT_EQ(fileBytes(save).size(), 3u * 35);
  }
  {  // a link planted at the name: left alone, its target untouched, the run complete
    std::filesystem::remove(save);
    std::ofstream(dir.path() / "target") << "target";
    std::filesystem::create_symlink(dir.path() / "target", save);
    TestRun run("packmbr");
    PM10B(run.reorg());
    EXPECT_EQ(run.ErrorFlag(), ' ');
    EXPECT_TRUE(std::filesystem::is_symlink(save));
    EXPECT_EQ(fileBytes(dir.path() / "target"), "target");
    EXPECT_EQ(storedOrder(kFM00).size(), 3u);
  }
}

// Users of one machine share a work folder with the sticky bit (/tmp, where TEMP$ is not set): each
// user's extract is SAVE-<user>.DAT there, 0600, replaced only by that user's next run; an extract
// or file that another user put at a user's name stays, and that user's run still completes. The
// users share the data folder through a group.
TEST(Packmbr, UsersShareAWorkFolderAndEachKeepsAnExtractOfHisOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
  DataFolder dir;
  Members m;
  m.create();
  std::filesystem::permissions(dir.work(), std::filesystem::perms(01777));
  shareFolder(dir, 02770, 0660);
  std::ofstream(dir.work() / "SAVE.DAT") << "other";  // another user's extract of an older version
  ASSERT_EQ(chown((dir.work() / "SAVE.DAT").c_str(), 4242, 4242), 0);
  auto annas = dir.work() / "SAVE-4343.DAT", berts = dir.work() / "SAVE-4344.DAT";
  EXPECT_EQ(runAs(kAnna, PM10B), " ");
  EXPECT_EQ(runAs(kBert, PM10B), " ");
  for (const auto& [save, uid] : {std::pair{annas, kAnna}, std::pair{berts, kBert}}) {
    EXPECT_EQ(statOf(save).st_uid, uid) << save;
    EXPECT_EQ(modeOf(save), 0600u) << save;
    EXPECT_EQ(fileBytes(save).size(), 3u * 35) << save;
  }
  EXPECT_EQ(fileBytes(dir.work() / "SAVE.DAT"), "other");
  ino_t before = statOf(annas).st_ino;
  EXPECT_EQ(runAs(kAnna, PM10B), " ");
  EXPECT_NE(statOf(annas).st_ino, before) << "her next run replaced it";
  EXPECT_EQ(statOf(berts).st_uid, kBert);
  // Bert puts a file of his at her name: it stays, and her run completes all the same.
  std::filesystem::remove(annas);
  EXPECT_EQ(asUser(kBert, [&] { return std::string(std::ofstream(annas) << "his" ? "ok" : "!"); }), "ok");
  EXPECT_EQ(runAs(kAnna, PM10B), " ");
  EXPECT_EQ(fileBytes(annas), "his");
  EXPECT_EQ(statOf(annas).st_uid, kBert);
  EXPECT_EQ(storedOrder(kFM00).size(), 3u);
  EXPECT_EQ(filesIn(dir.work()), (std::vector<std::string>{"SAVE-4343.DAT", "SAVE-4344.DAT", "SAVE.DAT"}));
}

// FM00.DAT is regenerated from FM01.DAT, never read: it takes FM01's owner, group and mode. Root
// rebuilds the member files of a group folder (its files 0600); anna, who may write the folder,
// first puts a record file of hers, 0666, in place of FM00.DAT, or, in a folder with the sticky
// bit where FM00.DAT is missing, makes it first: she reads no record of the new FM00.DAT.
TEST(Packmbr, TheNameIndexTakesOwnerGroupAndModeFromTheMemberFile) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
  for (bool sticky : {false, true}) {
    SCOPED_TRACE(sticky ? "created first in a sticky folder" : "put in place of the name index");
    DataFolder dir;
    Members m;
    m.create();
    shareFolder(dir, sticky ? 03770 : 02770, 0600);
    if (sticky) {
      std::filesystem::remove("FM00.DAT");
      std::filesystem::remove("FM00.DAT-lock");  // what lay beside it goes with it
    }
    std::string path = (dir.path() / "FM00.DAT").string();
    // Her own record file of FM00's layout, 0666: made at the name, or beside it and renamed there.
    EXPECT_EQ(asUser(kAnna, [&] {
                std::string made = sticky ? path : (dir.path() / "HERS.DAT").string();
                bool ok = rfutil::createFile(made, 35, keyDefsOf(kFM00)) == records::kStatusOk &&
                          rfutil::loadRecords(made, {nameIndex("01", "Planted", "999")}) == records::kStatusOk &&
                          chmod(made.c_str(), 0666) == 0 && (sticky || rename(made.c_str(), path.c_str()) == 0);
                return std::string(ok ? "ok" : "!plant");
              }),
              "ok");
    ASSERT_EQ(statOf(path).st_uid, kAnna);
    EXPECT_EQ(runAs(0, PM10B), " ");
    struct stat st = statOf(path), source = statOf(dir.path() / "FM01.DAT");
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(source.st_mode & 07777, 0600u);
    EXPECT_EQ(storedOrder(kFM00).size(), 3u);
    EXPECT_EQ(asUser(kAnna, [&] {
                std::string out = open(path.c_str(), O_RDONLY) < 0 && errno == EACCES ? "denied" : "read";
                FileStatus opened;
                out += " " + std::to_string(rfutil::readAll(path, rfutil::Order::Stored, &opened).size());
                return out + " " + opened.describe();
              }),
              "denied 0 37");
  }
}

// FM00.DAT gets FM01.DAT's group, so the group of whatever stands at its name does not stop a run:
// anna's own FM00.DAT, 0666, in a group of hers alone (put in place of the name index) does not
// keep bert from rebuilding the member files, and the new FM00.DAT is of the folder's group.
TEST(Packmbr, AGroupAtTheNameIndexThatTheUserMayNotGiveStopsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
  constexpr gid_t kAnnasOwn = 4345;
  DataFolder dir;
  Members m;
  m.create();
  shareFolder(dir, 02770, 0660);
  std::filesystem::permissions(dir.work(), std::filesystem::perms(01777));
  ASSERT_EQ(chown("FM00.DAT", kAnna, kAnnasOwn), 0);
  ASSERT_EQ(chmod("FM00.DAT", 0666), 0);
  EXPECT_EQ(runAs(kBert, PM10B), " ");
  struct stat st = statOf(dir.path() / "FM00.DAT");
  EXPECT_EQ(st.st_uid, kBert);
  EXPECT_EQ(st.st_gid, kGroup);
  EXPECT_EQ(storedOrder(kFM00).size(), 3u);
}

// The user's own files at names an output build could use (FILE.new, and a folder FILE.new-backup
// with a note) survive packf70 and packmbr, run by the user and by root.
TEST(Packmbr, TheUsersFilesAtBuildNamesSurviveTheRebuilds) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
  for (uid_t runner : {kAnna, uid_t{0}}) {
    SCOPED_TRACE(runner);
    DataFolder dir;
    Members m;
    m.create();
    createFile(kFM70, {rec(150, "0100000000000002"), rec(150, "0100000000000001")});
    shareFolder(dir, 02770, 0660);
    std::filesystem::permissions(dir.work(), std::filesystem::perms(01777));
    std::vector<std::string> names = {"FM70.DAT", "FM01.DAT", "FM00.DAT"};
    EXPECT_EQ(asUser(kAnna, [&] {
                for (const auto& n : names) {
                  std::ofstream(n + ".new") << "my copy";
                  std::filesystem::create_directory(n + ".new-backup");
                  std::ofstream(n + ".new-backup/note") << "keep";
                }
                return std::string("ok");
              }),
              "ok");
    ino_t fm70 = statOf(dir.path() / "FM70.DAT").st_ino;
    EXPECT_EQ(runAs(runner, PM79B), " ");
    EXPECT_EQ(runAs(runner, PM10B), " ");
    EXPECT_NE(statOf(dir.path() / "FM70.DAT").st_ino, fm70) << "rebuilt";
    for (const auto& n : names) {
      EXPECT_EQ(fileBytes(n + ".new"), "my copy") << n;
      EXPECT_EQ(fileBytes(n + ".new-backup/note"), "keep") << n;
    }
    std::size_t builds = 0;
    for (const auto& f : filesIn(dir.path())) builds += f.find(".new-") != std::string::npos && f.find("backup") == std::string::npos;
    EXPECT_EQ(builds, 0u) << "no build folder left";
  }
}

// Runs killed at random moments, their sorts spilling, then one run to its end: the work folder
// holds that run's SAVE.DAT, private to the user, and nothing else of these programs.
TEST(Packmbr, KilledRunsLeaveNothingButTheLastExtract) {
  DataFolder dir;
  Members m;
  m.fm01.clear();
  m.fm02.clear();
  for (int i = 0; i < 1500; ++i) {
    char key[32];  // room for any two ints
    std::snprintf(key, sizeof key, "%02d%03d01", i / 1000, i % 1000);
    m.fm01.push_back(member(std::string_view(key, 5), "Name"));
    m.fm02.push_back(dept(key));
  }
  std::shuffle(m.fm01.begin(), m.fm01.end(), std::mt19937(3));
  m.create();
  auto run = [] {
    pid_t pid = startProgram("packmbr", "65536");  // every step spills
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  };
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(run(), 0);
  auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);

  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delay(0, whole.count());
  int leftWorkFiles = 0, kills = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  for (; kills < 30 && std::chrono::steady_clock::now() < deadline; ++kills) {
    pid_t pid = startProgram("packmbr", "65536");
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    for (const auto& name : filesIn(dir.work()))
      if (name.find(".sort-") != std::string::npos) {
        ++leftWorkFiles;
        break;
      }
  }
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(fileBytes("err.txt"), "");
  EXPECT_EQ(filesIn(dir.work()), std::vector<std::string>{"SAVE.DAT"});
  EXPECT_EQ(modeOf(dir.work() / "SAVE.DAT"), 0600u);
  EXPECT_EQ(fileBytes(dir.work() / "SAVE.DAT").size(), 1500u * 35);
  EXPECT_EQ(storedOrder(kFM01), sorted(m.fm01));
  std::printf("%d killed runs, %d of them left work files\n", kills, leftWorkFiles);
}

TEST(Packmbr, NoRecordIsDroppedWhenTheMemberFileCannotBeOpenedForTheChecks) {
  DataFolder dir;
  Members m;
  m.create();
  // Input opens: the FM01 data view, then FM01.DAT for the member checks.
  files::testing::failNth(files::FH_OPEN_INPUT, 2, records::kStatusFileLocked);
  TestRun run;
  PM10B(run.reorg());
  files::testing::clearFailures();
  EXPECT_EQ(run.ErrorFlag(), ' ');
  EXPECT_EQ(storedOrder(kFM02), sorted(m.fm02));
  EXPECT_EQ(storedOrder(kFM03), sorted(m.fm03));
}

TEST(Packmbr, EmptyMemberFilesStayEmpty) {
  DataFolder dir;
  Members m;
  m.fm01.clear();
  m.fm02.clear();
  m.fm03.clear();
  m.create();
  TestRun run;
  PM10B(run.reorg());
  EXPECT_EQ(run.ErrorFlag(), ' ');
  EXPECT_TRUE(storedOrder(kFM00).empty());
  EXPECT_TRUE(storedOrder(kFM01).empty());
}

}  // namespace
}  // namespace reorg
