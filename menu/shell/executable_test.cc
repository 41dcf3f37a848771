// The shell as the real executables: the updater linked into tarmik, the older build gravil, a
// missing start program, a screen failure, and two shells working on one data folder at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "menu/shell/test_support.h"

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
      // thing shown. The end loads again without a word and tells that the save failed.
      ShellRun run = runExecutable(TARMIK_BIN, inst, "NORA", "ENTER ESC J ENTER");
      EXPECT_EQ(run.returnCode, 0) << file << " -> " << target << "\n" << run.console << run.transcript;
      EXPECT_EQ(run.console, "") << file;
      const std::string loadBox = std::string("Profil nicht geladen: ") + file + " ist ein Verweis";
      EXPECT_EQ(count(run.transcript, loadBox), 1u) << file << "\n" << run.transcript;
      EXPECT_LT(run.transcript.find("=== START"), run.transcript.find(loadBox)) << run.transcript;
      EXPECT_LT(run.transcript.find(loadBox), run.transcript.find("=== NEUSTART")) << run.transcript;
      EXPECT_EQ(count(run.transcript, "=== BOX-FEHLER-OK"), 2u) << file << "\n" << run.transcript;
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

}  // namespace
}  // namespace menu::shell::testing
