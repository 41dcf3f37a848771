// The shell as the real executables: the updater linked into tarmik, the older build gravil, a
// missing start program, a screen failure, and two shells working on one data folder at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "menu/shell/test_support.h"
#include "testing/peer.h"

namespace menu::shell::testing {
namespace {

namespace fs = std::filesystem;
using tools::installation::menuEntry;
using tools::installation::rightsRecord;

std::size_t at(const std::string& text, const std::string& what) {
  auto p = text.find(what);
  EXPECT_NE(p, std::string::npos) << "missing: " << what << "\n" << text;
  return p;
}

class Executable : public ::testing::Test {
 protected:
  void SetUp() override {
    inst.setMenu({menuEntry(0, 20, u8"Probe", "PZ01", 'N', 'A')});
    inst.setRights({rightsRecord(1, "NORA", "PZ01"), rightsRecord(1, "NIKO", "PZ01")});
  }
  Installation inst;
};

TEST_F(Executable, VersionTestNeverMatchesSoTheUpdaterRunsAtEveryStart) {
  inst.setting("version_text", "");  // the shell's own version text stays
  ShellRun run = runExecutable(TARMIK_BIN, inst, "HANNA", "ESC J");
  ASSERT_EQ(run.returnCode, 0) << run.console;
  std::string log = inst.suiteLog();
  EXPECT_LT(at(log, "CALL UX10 PX00P"), at(log, "CALL UX10 PX07"));
  // The updater stamped the header with the first six characters of the version text.
  auto menu = inst.records("FX01.DAT");
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(std::string(menu.front().begin() + 6, menu.front().begin() + 12), "034 - ");
  // A second start runs both again.
  run = runExecutable(TARMIK_BIN, inst, "HANNA", "ESC J");
  EXPECT_EQ(run.returnCode, 0);
  EXPECT_EQ(count(inst.suiteLog(), "CALL UX10 PX07"), 2u);
}

TEST_F(Executable, GravilCallsTheUpdaterByNameOnlyForOtherTypesAndLoadsTheProfileLate) {
  inst.setting("version_text", "");
  inst.setting("installation_type", "GRAVIL");
  ShellRun run = runExecutable(GRAVIL_BIN, inst, "NORA", "ESC J");
  ASSERT_EQ(run.returnCode, 0) << run.console;
  std::string log = inst.suiteLog();
  EXPECT_TRUE(contains(log, "CALL UX10 PX00P"));
  EXPECT_FALSE(contains(log, "PX07"));
  // The profile is loaded once the menu files are open: after the header and the user flag.
  EXPECT_LT(at(log, "CALL UX01L"), at(log, "CALL U009 L"));
  EXPECT_LT(at(log, "CALL U001 V NORA"), at(log, "CALL U009 L"));
  EXPECT_TRUE(contains(run.transcript, "GRAVIL"));
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'N');

  // Another type: PX07 is called by name, and gravil holds no updater.
  inst.setting("installation_type", "TARMIK");
  run = runExecutable(GRAVIL_BIN, inst, "NORA", "ENTER ENTER ESC J");
  EXPECT_EQ(run.returnCode, 0) << run.console;
  EXPECT_TRUE(contains(run.transcript, "Programm kann nicht geladen werden. - ENTER"));
  EXPECT_TRUE(contains(run.transcript, "PX07"));
  // The programs it runs find their fields where the older layout has them.
  EXPECT_TRUE(contains(inst.suiteLog(), "CALL PZ01 type=A right=J")) << inst.suiteLog();
}

TEST_F(Executable, MissingStartProgramIsReportedOnTheConsoleAndNobodyIsLetIn) {
  fs::create_directory(inst.path("programs"));
  fs::create_symlink(fs::path(TARMIK_PROGRAM_DIR) / "UX10.so", inst.path("programs/UX10.so"));
  ShellRun run = runExecutable(TARMIK_BIN, inst, "NORA", "ESC J", 60,
                               "TARMIK_PROGRAM_PATH='" + inst.path("programs") + "'");
  EXPECT_NE(run.returnCode, 0);
  EXPECT_TRUE(contains(run.console, "Programm kann nicht geladen werden: PX00")) << run.console;
  EXPECT_EQ(run.transcript, "");
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'N');
}

TEST_F(Executable, ScreenFailureIsReportedAndStops) {
  ShellRun run = runExecutable(TARMIK_BIN, inst, "NORA", "");  // the script ends at the menu
  EXPECT_NE(run.returnCode, 0);
  EXPECT_TRUE(contains(run.console, "Fehlernr. : ")) << run.console;
  EXPECT_TRUE(contains(run.console, "Details 1 : "));
  // The stop does not go through the end of the shell: the user stays marked.
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'J');
}

TEST_F(Executable, TwoShellsWorkOnOneDataFolderAtTheSameTime) {
  std::string script = "DOWN ENTER DOWN ENTER DOWN ENTER ESC J";
  ShellRun a, b;
  std::thread ta([&] { a = runExecutable(TARMIK_BIN, inst, "NORA", script); });
  std::thread tb([&] { b = runExecutable(TARMIK_BIN, inst, "NIKO", script); });
  ta.join();
  tb.join();
  EXPECT_EQ(a.returnCode, 0) << a.console;
  EXPECT_EQ(b.returnCode, 0) << b.console;
  std::string log = inst.suiteLog();
  EXPECT_EQ(count(log, "CALL PZ01 "), 6u) << log;
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'N');
  EXPECT_EQ(inst.inMenuFlag(1, "NIKO"), 'N');
  std::string profiles = inst.profiles();
  EXPECT_EQ(count(profiles, "\n"), 2u) << profiles;
}

TEST_F(Executable, StartProgramTellsAUserFileItCannotOpenFromAnUnknownUser) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* user;
    const char* said;
  } cases[] = {
      {"unknown user", [] {}, "NOBODY", "PX00: Benutzer NOBODY ist nicht bekannt."},
      {"user file missing", [&] { inst.removeFile("FX00.DAT"); }, "NORA",
       "PX00: FX00.DAT kann nicht geöffnet werden (Status 35)."},
      {"user file not a record file", [&] {
         inst.removeFile("FX00.DAT");
         std::ofstream(inst.path("FX00.DAT")) << "kein Satz\n";
       }, "NORA", "PX00: FX00.DAT kann nicht geöffnet werden (Status "},
  };
  for (const auto& c : cases) {
    c.prepare();
    ShellRun run = runExecutable(TARMIK_BIN, inst, c.user, "");
    EXPECT_TRUE(contains(run.console, c.said)) << c.name << ": " << run.console;
    if (std::string(c.name) != "unknown user") {
      EXPECT_FALSE(contains(run.console, "nicht bekannt")) << c.name;
    }
    EXPECT_EQ(run.transcript, "") << c.name;  // nobody is let in
  }
  // Held for exclusive use by another workstation: the lock status, not an unknown user.
  inst.setUsers(tools::installation::demoUsers());
  ExclusiveHold hold(inst.path("FX00.DAT"), 210, 12);
  ASSERT_TRUE(hold.held());
  ShellRun run = runExecutable(TARMIK_BIN, inst, "NORA", "");
  EXPECT_TRUE(contains(run.console, "PX00: FX00.DAT kann nicht geöffnet werden (Status 9/065).")) << run.console;
}

TEST_F(Executable, ProfileFilesAreNeverReadOrWrittenThroughALink) {
  // A file of another owner that the links point at, and a name where nothing may appear.
  const std::string victim = inst.path("victim.txt");
  const std::string nowhere = inst.path("nowhere.txt");
  for (const char* file : {"U009PROF.DAT", "U009PROF.LCK"}) {
    std::ofstream(victim, std::ios::trunc) << "geheim\n";
    for (const std::string& target : {victim, nowhere}) {
      fs::remove(inst.path("U009PROF.DAT"));
      fs::remove(inst.path("U009PROF.LCK"));
      fs::create_symlink(target, inst.path(file));
      // The load at start comes before the screen: its box waits for the screen and is the first
      // thing shown. The end loads again without a word and tells that the save failed. A load
      // needs no lock: with a link at the lock file only the save fails.
      const bool profile = file == std::string("U009PROF.DAT");
      ShellRun run = runExecutable(TARMIK_BIN, inst, "NORA", profile ? "ENTER ESC J ENTER" : "ESC J ENTER");
      EXPECT_EQ(run.returnCode, 0) << file << " -> " << target << "\n" << run.console << run.transcript;
      EXPECT_EQ(run.console, "") << file;
      const std::string loadBox = std::string("Profil nicht geladen: ") + file + " ist ein Verweis";
      EXPECT_EQ(count(run.transcript, loadBox), profile ? 1u : 0u) << file << "\n" << run.transcript;
      if (profile) {
        EXPECT_LT(run.transcript.find("=== START"), run.transcript.find(loadBox)) << run.transcript;
        EXPECT_LT(run.transcript.find(loadBox), run.transcript.find("=== NEUSTART")) << run.transcript;
      }
      EXPECT_EQ(count(run.transcript, "=== BOX-FEHLER-OK"), profile ? 2u : 1u) << file << "\n" << run.transcript;
      EXPECT_TRUE(contains(run.transcript, std::string("Profil nicht gespeichert: ") + file + " ist ein Verweis"))
          << file << "\n" << run.transcript;
      std::ifstream in(victim);
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(content, "geheim\n") << file;
      EXPECT_FALSE(fs::exists(nowhere)) << file;
      EXPECT_TRUE(fs::is_symlink(inst.path(file))) << file;
    }
  }
  // The log of calls is not written through a link either.
  fs::remove(inst.path("U009PROF.DAT"));
  fs::remove(inst.path("U009PROF.LCK"));
  fs::remove(inst.logPath());
  fs::create_symlink(victim, inst.logPath());
  ShellRun run = runExecutable(TARMIK_BIN, inst, "NORA", "ESC J");
  EXPECT_EQ(run.returnCode, 0) << run.console;
  std::ifstream in(victim);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "geheim\n");
  // Without links the profile is saved as before.
  EXPECT_TRUE(contains(inst.profiles(), "NORA|"));
}

// A process of a user who may only read the data folder: it opens U009PROF.LCK for reading and
// takes `kind` of lock on it ("flock" or "read lock"), says "L" (or "-" where it could not) and
// keeps it until the test goes on.
class ProfileLockReader {
 public:
  ProfileLockReader(const std::string& lockFile, const std::string& kind)
      : peer_(41002, 41000, {}, 022, [lockFile, kind](test_support::Peer& me) {
          int fd = ::open(lockFile.c_str(), O_RDONLY);
          struct flock fl {};
          fl.l_type = F_RDLCK;
          fl.l_whence = SEEK_SET;
          bool locked = fd >= 0 && (kind == "flock" ? ::flock(fd, LOCK_EX | LOCK_NB) == 0 : ::fcntl(fd, F_OFD_SETLK, &fl) == 0);
          me.say(locked ? "L" : "-");
          me.awaitWord();
        }) {}
  std::string said() {
    std::string c = peer_.hear(1);
    return c.empty() ? "?" : c;
  }

 private:
  test_support::Peer peer_;
};

// The saves' lock of the profile file. Only those who may write the data folder can open it, so a
// user who may only read it holds up no save. Where it is held (here by a reader, on a lock file
// that an older version left readable to him), a save waits a little and then asks, as the shell
// does for a locked menu file: W waits again, A gives the save up, and the shell ends as ever. A
// flock is no lock that a save looks at.
TEST_F(Executable, AHeldProfileLockAsksWhetherToWaitAndAMereReaderCannotHoldIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  ASSERT_EQ(::chmod(inst.dir().c_str(), 0755), 0);
  const std::string lockFile = inst.path("U009PROF.LCK");
  ShellRun run = runExecutable(TARMIK_BIN, inst, "NORA", "ESC J");
  ASSERT_EQ(run.returnCode, 0) << run.console;
  struct stat st {};
  ASSERT_EQ(::stat(lockFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "rw for the classes that may write the folder";
  {
    ProfileLockReader reader(lockFile, "read lock");
    EXPECT_EQ(reader.said(), "-") << "he may not even open it";
  }
  struct Case {
    const char* kind;
    bool asks;
  };
  for (Case c : {Case{"flock", false}, Case{"read lock", true}}) {
    ASSERT_EQ(::chown(lockFile.c_str(), 41001, 41000), 0);  // as an older version left it
    ASSERT_EQ(::chmod(lockFile.c_str(), 0644), 0);
    ProfileLockReader reader(lockFile, c.kind);
    ASSERT_EQ(reader.said(), "L") << c.kind;
    std::size_t saves = count(inst.suiteLog(), "CALL U009 S ");
    run = runExecutable(TARMIK_BIN, inst, "NORA", c.asks ? "ESC J W A" : "ESC J");
    EXPECT_EQ(run.returnCode, 0) << c.kind << "\n" << run.console << run.transcript;
    EXPECT_EQ(count(run.transcript, "=== BOX-FEHLER-RC"), c.asks ? 2u : 0u) << c.kind << "\n" << run.transcript;
    if (c.asks) {
      std::string box = run.transcript.substr(at(run.transcript, "=== BOX-FEHLER-RC"), 1200);
      EXPECT_TRUE(contains(box, "Datei zur Zeit gesperrt - bitte warten!")) << box;
      EXPECT_TRUE(contains(box, "U009 OPEN 9/065")) << box;
      EXPECT_TRUE(contains(inst.suiteLog(), "CALL U009 S given up"));
    }
    EXPECT_EQ(count(inst.suiteLog(), "CALL U009 S ") - saves, c.asks ? 3u : 1u) << c.kind << "\n" << inst.suiteLog();
  }
  // Root's save set the lock file right again: the folder's group, rw for its writers only.
  ASSERT_EQ(::stat(lockFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace menu::shell::testing
