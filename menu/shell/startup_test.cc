// Start-up, program calls and the end of the shell, through the scripted screen, with the record
// files and the stand-ins' log looked at afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "menu/shell/test_support.h"
#include "platform/files/extfh.h"
#include "platform/files/fault_hooks.h"
#include "platform/files/keydef.h"
#include "platform/runtime/call.h"
#include "platform/runtime/services.h"

namespace menu::shell::testing {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::runtime;
using tools::installation::menuEntry;
using tools::installation::rightsRecord;

// The top menu of these tests: a submenu, a program, a program that does not exist, and a program
// linked into the test.
void standardMenu(Installation& inst) {
  // Entry 10 has no program, so it is the submenu that holds entry 1 (PZ02); the key scripts below
  // count rows in the order 10, 20, 30, 40, so one DOWN reaches PZ01 and three reach PZLK.
  inst.setMenu({
      menuEntry(0, 10, u8"Mitglieder", "", 'N'),
      menuEntry(0, 20, u8"Probe", "PZ01", 'N', 'A'),
      menuEntry(0, 30, u8"Fehlt", "PQQQ", 'N'),
      menuEntry(0, 40, u8"Prüfung", "PZLK", 'N'),
      menuEntry(10, 1, u8"Liste", "PZ02", 'N'),
  });
  // NORA holds a right, under client 1, for every program in the menu, so none of its entries is
  // hidden from her.
  inst.setRights({rightsRecord(1, "NORA", "PZ01"), rightsRecord(1, "NORA", "PQQQ"),
                  rightsRecord(1, "NORA", "PZLK"), rightsRecord(1, "NORA", "PZ02")});
}

// A miss fails the test and still returns npos, which then also spoils any order comparison made
// with it.
std::size_t at(const std::string& text, const std::string& what) {
  auto p = text.find(what);
  EXPECT_NE(p, std::string::npos) << "missing: " << what;
  return p;
}

// Joins the run time's service log into one string, one entry per line, so whole runs of lines can
// be searched for.
std::string serviceLog() {
  std::string s;
  for (const auto& l : rt::serviceLog()) s += l + "\n";
  return s;
}

// What the linked test program saw of its caller.
struct Seen {
  // '?' until linkedProgram runs, so a test can tell a call that never happened from one that saw
  // 'N'.
  char inMenuFlag = '?';
  std::vector<std::uint8_t> controlCopy;
  std::string calledProgram;
  std::string callWork;
  int calls = 0;
} seen;
Installation* current = nullptr;

// Linked in as PZLK: records what the shell handed over in CommonArea (params[0]) and the in-menu
// flag that FX00 holds during the call, then writes markers back and returns 5 as its code.
int linkedProgram(int, std::uint8_t** params) {
  const auto& L = records::kCommonAreaTarmik;
  ++seen.calls;
  seen.inMenuFlag = current->inMenuFlag(1, "NORA");
  seen.controlCopy.assign(params[0] + L.DialogControlCopy.offset, params[0] + L.DialogControlCopy.end());
  seen.calledProgram = std::string(records::text(records::ConstBytes(params[0], L.size), L.CalledProgram));
  seen.callWork = std::string(records::text(records::ConstBytes(params[0], L.size), L.CallWorkArea));
  // Leave other values in the run time's part of the control block and in the window values.
  std::fill_n(params[0] + L.DialogControlCopy.offset + 20, 10, 'X');
  std::fill_n(params[0] + L.ShellWindowData.offset, 8, 0x42);
  return 5;
}

class Startup : public ::testing::Test {
 protected:
  // seen is reset and current pointed at this test's installation before each test, since every
  // test of this file shares both.
  void SetUp() override {
    standardMenu(inst);
    seen = Seen{};
    current = &inst;
    rt::registerLinkedProgram("PZLK", linkedProgram);
  }
  Installation inst;
};

TEST_F(Startup, IdentifiesTheUserShowsTheMenuAndLeavesAfterTheQuestion) {
  // ESC asks whether to leave and J answers yes, so the shell ends through its normal end.
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", "ESC J");
  ASSERT_TRUE(run.stopped);
  EXPECT_EQ(run.returnCode, 0);
  EXPECT_TRUE(contains(run.transcript, "A n w e n d u n g e n"));
  EXPECT_TRUE(contains(run.transcript, "Wollen Sie das System verlassen?"));
  EXPECT_TRUE(contains(run.transcript, "=== END"));
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'N');
  std::string log = inst.suiteLog();
  EXPECT_TRUE(contains(log, "CALL PX00 NORA level N"));
  EXPECT_TRUE(contains(log, "CALL U009 S"));  // the profile saved at the end
  // The start program stays loaded; its version test found the stamp equal: no updater.
  EXPECT_FALSE(contains(serviceLog(), "UNLOAD PX00\n"));
  EXPECT_FALSE(contains(log, "PX00P"));
}

TEST_F(Startup, InMenuFlagIsSetWhileTheShellRunsAndResetAfter) {
  // Three DOWNs from the first row reach PZLK on the fourth row, so the linked program runs once,
  // while NORA's flag in FX00 reads 'J'.
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", "DOWN DOWN DOWN ENTER ESC J");
  ASSERT_TRUE(run.stopped);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.inMenuFlag, 'J');
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'N');
  EXPECT_EQ(inst.inMenuFlag(1, "NIKO"), 'N');  // nobody else's record is touched
}

// An unknown id stops the run in IdentifyUser: no screen was started, no profile saved and no
// user's in-menu flag set.
TEST_F(Startup, UnknownUserStopsBeforeScreenFilesAndProfile) {
  ShellRun run = runInProcess(kTarmikBuild, inst, "NOBODY", "");
  ASSERT_TRUE(run.stopped);
  EXPECT_EQ(run.transcript, "");
  EXPECT_FALSE(contains(inst.suiteLog(), "U009"));
  for (const auto& u : tools::installation::demoUsers()) EXPECT_EQ(inst.inMenuFlag(u.client, u.id), 'N');
}

TEST_F(Startup, UserFileThatCannotBeReadIsNotTakenForAnUnknownUser) {
  // The first read-next fails with an I/O error, which hits the start program's read of FX00; it
  // must report the file status, 30 here, and not claim that the user is unknown.
  platform::files::testing::failNth(platform::files::FH_READ_NEXT, 1, records::kStatusIoError);
  ::testing::internal::CaptureStderr();
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", "");
  std::string console = ::testing::internal::GetCapturedStderr();
  platform::files::testing::clearFailures();
  ASSERT_TRUE(run.stopped);
  EXPECT_EQ(run.transcript, "");
  EXPECT_TRUE(contains(console, "PX00: FX00.DAT kann nicht gelesen werden (Status 30).")) << console;
  EXPECT_FALSE(contains(console, "nicht bekannt")) << console;
}

// UserId is 10 bytes wide and CommandOption 5, so "ABCDEFGHIJKL" is cut to ten letters, two blanks
// leave the option empty and a leading blank leaves the user empty.
TEST_F(Startup, CommandLineIsSplitIntoUserAndOption) {
  struct Case {
    const char* line;
    const char* user;
    const char* option;
  } cases[] = {
      {"ANNA X", "ANNA      ", "X    "},
      {"ANNA  X", "ANNA      ", "     "},
      {" ANNA", "          ", "ANNA "},
      {"ABCDEFGHIJKL", "ABCDEFGHIJ", "     "},
      {"", "          ", "     "},
  };
  for (const auto& c : cases) {
    const char* argv[] = {"tarmik", c.line};
    // An empty line is passed as an argv with only the program name, argc 1.
    rt::setCommandLine(*c.line ? 2 : 1, argv);
    Shell running(kTarmikBuild);
    ShellPeer shell(running);
    shell.ReadCommandLine();
    const auto& L = shell.area();
    EXPECT_EQ(records::text(shell.common(), L.UserId), c.user) << c.line;
    EXPECT_EQ(records::text(shell.common(), L.CommandOption), c.option) << c.line;
  }
}

// PZ01 leaves PZ02 and PZ03 as follow-ups and PZ02 leaves PZ04 of its own; the log must show them
// called in that order, PZ04 after PZ03.
TEST_F(Startup, FollowUpQueueRunsInOrderAndServiceProgramsAreUnloadedInOrder) {
  inst.setting("entry.PZ01.followup1", "PZ02");
  inst.setting("entry.PZ01.followup2", "PZ03");
  inst.setting("entry.PZ02.followup2", "PZ04");  // a follow-up that leaves one of its own
  inst.setting("entry.PZ01.calls", "U007 U001");
  // One DOWN selects PZ01, ENTER calls it, ESC J leaves.
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", "DOWN ENTER ESC J");
  ASSERT_TRUE(run.stopped);
  std::string log = inst.suiteLog();
  std::size_t p1 = at(log, "CALL UX10 PZ01"), p2 = at(log, "CALL UX10 PZ02"),
              p3 = at(log, "CALL UX10 PZ03"), p4 = at(log, "CALL UX10 PZ04");
  EXPECT_LT(p1, p2);
  EXPECT_LT(p2, p3);
  EXPECT_LT(p3, p4);
  // The entry saw its right, type and spaced title.
  EXPECT_TRUE(contains(log, "CALL PZ01 type=A right=J details=" + std::string(10, ' ') + " title=")) << log;
  EXPECT_TRUE(contains(log, "P r o b e")) << log;
  // The service programs that PZ01 loaded are unloaded in the list's order, U001 before U007.
  EXPECT_LT(at(log, "UNLOAD U001"), at(log, "UNLOAD U007"));
  // After the program itself, the whole list in its order.
  std::string svc = serviceLog();
  std::string expected = "UNLOAD PZ01\n";
  // The expected unload list in its order; the search wants it as one unbroken block right after
  // UNLOAD PZ01.
  for (const char* n : {"U001", "U002", "U003", "U004", "U005", "U006", "U007", "U009", "U010", "U012",
                        "U014", "U018", "U025", "U026", "U027", "U028", "U039", "U041", "U070",
                        "U200", "UPLZ", "UTAB"})
    expected += std::string("UNLOAD ") + n + "\n";
  EXPECT_TRUE(contains(svc, expected)) << svc;
}

TEST_F(Startup, ProgramThatCannotBeLoadedShowsTheBoxAndTheShellGoesOn) {
  // Two DOWNs reach PQQQ, which does not exist; the first ENTER calls it, the second closes the
  // error box, then ESC J leaves.
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", "DOWN DOWN ENTER ENTER ESC J");
  ASSERT_TRUE(run.stopped);
  std::size_t box = at(run.transcript, "=== BOX-FEHLER-OK");
  std::string boxPart = run.transcript.substr(box, 800);
  EXPECT_TRUE(contains(boxPart, "Programm kann nicht geladen werden. - ENTER")) << boxPart;
  EXPECT_TRUE(contains(boxPart, "PQQQ")) << boxPart;
  EXPECT_TRUE(contains(run.transcript, "Wollen Sie das System verlassen?"));
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'N');
}

TEST_F(Startup, FollowUpsWaitAfterAFailedLoad) {
  // The ENTER in the script closes the load error box that CallProgram shows.
  ShellOnScreen s(kTarmikBuild, inst, "ENTER");
  ShellPeer& shell = s.shell();
  const auto& L = shell.area();
  records::setText(shell.ProgramToCall(), {0, 10}, "PQQQ");
  records::setText(shell.common(), L.FollowUpProgram1, "PZ02");
  shell.CallProgram();
  // The follow-up is kept but not run, and ProgramToCall comes back all blanks after the failed
  // load.
  EXPECT_EQ(records::text(shell.common(), L.FollowUpProgram1), "PZ02      ");
  EXPECT_EQ(std::string(shell.ProgramToCall().begin(), shell.ProgramToCall().end()), std::string(10, ' '));
  EXPECT_FALSE(contains(inst.suiteLog(), "CALL PZ02"));
  EXPECT_TRUE(contains(s.transcript(), "PQQQ"));
}

TEST_F(Startup, LoadErrorBoxShowsTheWholeName) {
  ShellOnScreen s(kTarmikBuild, inst, "ENTER");
  ShellPeer& shell = s.shell();
  // Ten bytes with a control byte among them; the box must show the name through its tenth byte,
  // that byte as the dot in the expected text.
  records::setText(shell.ProgramToCall(), {0, 10}, std::string("PA02 ;\x01id", 10));
  shell.CallProgram();
  std::string t = s.transcript();
  EXPECT_TRUE(contains(t, "Programm kann nicht geladen werden. - ENTER PA02 ;·id")) << t;
}

TEST_F(Startup, WorkDirectoryIsEnteredAfterEveryCall) {
  fs::create_directory(inst.path("work"));
  // PZ01 names a folder that exists, PZ02 one that does not.
  inst.setting("entry.PZ01.workdir", inst.path("work"));
  inst.setting("entry.PZ02.workdir", inst.path("missing"));
  ShellOnScreen s(kTarmikBuild, inst, "");
  ShellPeer& shell = s.shell();
  records::setText(shell.ProgramToCall(), {0, 10}, "PZ01");
  shell.CallProgram();
  EXPECT_EQ(fs::current_path(), fs::path(inst.path("work")));
  EXPECT_EQ(shell.ReturnCode(), 0);
  std::string last(shell.LastCalledProgram().begin(), shell.LastCalledProgram().end());
  // LastCalledProgram keeps the four letters and a blank, the width of its field.
  EXPECT_EQ(last, "PZ01 ");
  // A directory that cannot be entered: the current one stays.
  records::setText(shell.ProgramToCall(), {0, 10}, "PZ02");
  shell.CallProgram();
  EXPECT_EQ(fs::current_path(), fs::path(inst.path("work")));
}

TEST_F(Startup, ControlBlockAndWindowValuesAreCarriedAcrossACall) {
  ShellOnScreen s(kTarmikBuild, inst, "");
  ShellPeer& shell = s.shell();
  const auto& D = shell.screen().layout();
  // A copy of the shell's dialog control block before the call, to compare with what PZLK found.
  std::vector<std::uint8_t> before(shell.screen().control().begin(), shell.screen().control().end());
  records::setText(shell.ProgramToCall(), {0, 10}, "PZLK");
  shell.CallProgram();
  EXPECT_EQ(seen.controlCopy, before);  // the program found the shell's block
  // CalledProgram is 256 bytes here: the four-letter name and 252 blanks; the call work area
  // arrives as 100 blanks.
  EXPECT_EQ(seen.calledProgram, "PZLK" + std::string(252, ' '));
  EXPECT_EQ(seen.callWork, std::string(100, ' '));
  // What the program left comes back into the shell's blocks.
  for (int i = 20; i < 30; ++i) EXPECT_EQ(shell.screen().control()[i], 'X');
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(shell.screen().data()[D.WindowValues.offset + i], 0x42);
  // The transcript must also show the desktop window being set after the call.
  EXPECT_TRUE(contains(s.transcript(), "=== SETZEN-DESKTOP-WINDOW"));
}

// The cases fix the rule: a first four characters of 3001 or 9999 suppress the save, while 3000,
// 0001 and the non-digit 300p still save, and a saved profile carries the whole eight-character
// value.
TEST_F(Startup, ProfileIsSavedUnlessTheMenuValueExceeds3000) {
  struct Case {
    const char* value;
    bool saved;
  } cases[] = {{"30000000", true}, {"30010000", false}, {"300p0000", true},
               {"99990000", false}, {"00011234", true}};
  for (const auto& c : cases) {
    ShellOnScreen s(kTarmikBuild, inst, "");
    ShellPeer& shell = s.shell();
    records::setText(shell.common(), shell.area().MenuValue, c.value);
    // Saves are counted as the difference around CloseAndSave, so only the ones it makes count.
    std::size_t savesBefore = count(inst.suiteLog(), "CALL U009 S");
    shell.CloseAndSave();
    std::size_t saves = count(inst.suiteLog(), "CALL U009 S") - savesBefore;
    EXPECT_EQ(saves, c.saved ? 1u : 0u) << c.value;
    if (c.saved) {
      EXPECT_TRUE(contains(inst.suiteLog(), std::string("CALL U009 S ") + c.value));
    }
  }
}

TEST_F(Startup, LockedMenuFileBoxRepeatsUntilCancelled) {
  ExclusiveHold hold(inst.path("FX01.DAT"), 58, 6);
  ASSERT_TRUE(hold.held());
  // UX01L cannot read the header either: the updater is due, and cannot be loaded in this test.
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", "ENTER  W ENTER A");
  ASSERT_TRUE(run.stopped);
  // Three lock boxes are expected before the user cancels, and no restart.
  EXPECT_EQ(count(run.transcript, "=== BOX-FEHLER-RC"), 3u) << run.transcript;
  EXPECT_TRUE(contains(run.transcript, "Datei zur Zeit gesperrt - bitte warten!"));
  EXPECT_TRUE(contains(run.transcript, "FX01"));
  EXPECT_FALSE(contains(run.transcript, "=== NEUSTART"));
  // Cancelling stops at once: the user stays marked as in the menu.
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'J');
}

TEST_F(Startup, FailedOpenOfAMenuFileEndsTheShellThroughShellEnd) {
  // Without FX02.DAT OpenMenuFiles fails; the box must name the file, OPEN and status 35, and the
  // shell must still end through ShellEnd: END shown, flag back to 'N', profile saved.
  inst.removeFile("FX02.DAT");
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", "ENTER");
  ASSERT_TRUE(run.stopped);
  std::size_t box = at(run.transcript, "=== BOX-FEHLER-OK");
  std::string boxPart = run.transcript.substr(box, 800);
  EXPECT_TRUE(contains(boxPart, "Fehler")) << boxPart;
  EXPECT_TRUE(contains(boxPart, "FX02")) << boxPart;
  EXPECT_TRUE(contains(boxPart, "OPEN")) << boxPart;
  EXPECT_TRUE(contains(boxPart, "35")) << boxPart;
  EXPECT_FALSE(contains(run.transcript, "=== NEUSTART"));
  EXPECT_TRUE(contains(run.transcript, "=== END"));
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'N');
  EXPECT_TRUE(contains(inst.suiteLog(), "CALL U009 S"));
}

}  // namespace
}  // namespace menu::shell::testing
