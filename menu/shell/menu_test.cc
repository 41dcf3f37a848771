// Building menus and walking them: visibility, the 99 slots, status texts, the menu stack, leaving,
// the system lock, rights and help; through the scripted screen, files checked afterwards.
#include <gtest/gtest.h>

#include <functional>

#include "menu/shell/test_support.h"
#include "platform/files/extfh.h"
#include "platform/files/fault_hooks.h"
#include "platform/files/keydef.h"
#include "platform/runtime/call.h"

namespace menu::shell::testing {
namespace {

namespace files = platform::files;
namespace rt = platform::runtime;
using tools::installation::menuEntry;
using tools::installation::rightsRecord;

// Reads the row count from the screen's menu list as digits, with 0 when the field holds no
// digits, then trims each row's text from row 1 to that count; a count of "0000" gives an empty
// vector.
std::vector<std::string> listed(ShellPeer& shell) {
  const auto& D = shell.screen().layout();
  auto n = records::digits(shell.screen().data(), D.MenuListCount).value_or(0);
  std::vector<std::string> out;
  for (std::size_t row = 1; row <= n; ++row)
    out.push_back(records::trimmedText(shell.screen().data(), D.menuListText(row)));
  return out;
}

// Returns the field untrimmed, so expected status texts carry their trailing blanks up to the
// field's width.
std::string statusField(ShellPeer& shell) {
  return std::string(records::text(shell.screen().data(), shell.screen().layout().MenuStatusField));
}

// Changes one record of an indexed file through a shared open, as another workstation would.
void rewriteShared(const std::string& path, std::size_t length, std::size_t keyLength,
                   const RecordBytes& key, const std::function<void(RecordBytes&)>& change,
                   bool remove = false) {
  // The key goes into the first keyLength bytes of a blank record area; the read by key finds the
  // record that the change or delete then acts on. The key must have at least keyLength bytes.
  RecordBytes area(length, ' ');
  std::copy(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(keyLength), area.begin());
  auto keys = files::buildKeyDefinitionBlock({files::KeyDef{{0, static_cast<std::uint32_t>(keyLength)}}});
  auto fcb = files::indexedFile(path, area, keys.data(), files::ACCESS_RANDOM);
  // Shared, as the shell opens its own files in OpenMenuFiles, so this open can run while the
  // shell still has the file open.
  fcb.FCBLockMode = files::LOCK_SHARED;
  files::EXTFH(files::FH_OPEN_I_O, fcb);
  // An ASSERT inside a void helper leaves only this helper, not the test; the later steps and the
  // close are skipped.
  ASSERT_TRUE(records::isOk(fcb.FCBStatus)) << fcb.FCBStatus.describe();
  files::EXTFH(files::FH_READ_KEY, fcb);
  ASSERT_TRUE(records::isOk(fcb.FCBStatus)) << fcb.FCBStatus.describe();
  // On remove the read record is deleted and `change` is never called, so callers may pass nullptr
  // for it.
  if (remove) {
    files::EXTFH(files::FH_DELETE, fcb);
  } else {
    change(area);
    files::EXTFH(files::FH_REWRITE, fcb);
  }
  // Checks the status of the rewrite or delete; the close follows whatever that status is.
  EXPECT_TRUE(records::isOk(fcb.FCBStatus));
  files::EXTFH(files::FH_CLOSE, fcb);
}

// Run by the linked program PZLK while it is called from the menu, so a test can change files in
// the middle of a session; SetUp clears it before each test.
std::function<void()> linkedAction;
int linkedProgram(int, std::uint8_t**) {
  if (linkedAction) linkedAction();
  return 0;
}

class Menu : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing the action first keeps a lambda from an earlier test, which may capture that test's
    // installation, from running here.
    linkedAction = nullptr;
    rt::registerLinkedProgram("PZLK", linkedProgram);
  }
  // Clears injected failures that a test set but did not use up, so they cannot strike the next
  // test.
  void TearDown() override { files::testing::clearFailures(); }
  Installation inst;
};

// --- building ---------------------------------------------------------------------------------

TEST_F(Menu, VisibilityFollowsLevelClassProgramAndRights) {
  // Entries of class N and H are shown at every user level, class M only at M, and PB81 also at H.
  // Programs need a rights record only below H.
  inst.setMenu({
      menuEntry(0, 1, u8"Sub N", "", 'N'),
      menuEntry(0, 2, u8"Sub H", "", 'H'),
      menuEntry(0, 3, u8"Sub M", "", 'M'),
      menuEntry(0, 4, u8"Prog N", "PZ01", 'N'),
      menuEntry(0, 5, u8"Prog H", "PZ02", 'H'),
      menuEntry(0, 6, u8"Prog M", "PZ03", 'M'),
      menuEntry(0, 7, u8"PB81 M", "PB81", 'M'),
      menuEntry(0, 8, u8"Prog fremd", "PZ04", 'N'),
  });
  // NORA's PZ04 record has 2 as its first value, not 1, so at level N she does not see "Prog
  // fremd", while NIKO with a record under 1 does. X and Y, with ' ' and 'Q', see what level N
  // sees.
  inst.setRights({rightsRecord(1, "NORA", "PZ01"), rightsRecord(1, "NORA", "PZ02"),
                  rightsRecord(1, "NORA", "PZ03"), rightsRecord(1, "NORA", "PB81"),
                  rightsRecord(1, "NIKO", "PZ04"), rightsRecord(2, "NORA", "PZ04"),
                  rightsRecord(1, "X", "PZ01"), rightsRecord(1, "Y", "PZ01")});
  using V = std::vector<std::string>;
  struct Case {
    const char* user;
    char level;
    V expected;
  } cases[] = {
      {"NORA", 'M', {"Sub N", "Sub H", "Sub M", "Prog N", "Prog H", "Prog M", "PB81 M", "Prog fremd"}},
      {"NORA", 'H', {"Sub N", "Sub H", "Prog N", "Prog H", "PB81 M", "Prog fremd"}},
      {"NORA", 'N', {"Sub N", "Sub H", "Prog N", "Prog H"}},
      {"NIKO", 'N', {"Sub N", "Sub H", "Prog fremd"}},
      {"X", ' ', {"Sub N", "Sub H", "Prog N"}},
      {"Y", 'Q', {"Sub N", "Sub H", "Prog N"}},
  };
  // Each case gets its own shell. The files are opened before the build, which reads the menu
  // entries.
  for (const auto& c : cases) {
    ShellOnScreen s(kTarmikBuild, inst, "", c.user, c.level);
    s.shell().OpenMenuFiles();
    s.shell().BuildMenu();
    EXPECT_EQ(listed(s.shell()), c.expected) << c.user << " level " << c.level;
  }
}

// Menu 7 has 120 entries. The 99th slot is written again for each entry after the 98th, so it ends
// up holding entry 120. The entry of menu 8 shows that the build stops at the end of menu 7's
// keys.
TEST_F(Menu, NinetyNineSlotsTheLastOneTakesWhatComesLater) {
  std::vector<RecordBytes> entries;
  for (int i = 1; i <= 120; ++i) {
    std::string t = "Eintrag " + std::to_string(i);
    entries.push_back(menuEntry(7, i, std::u8string(t.begin(), t.end()), "PZ01", 'N'));
  }
  entries.push_back(menuEntry(8, 1, u8"Nächstes Menü", "PZ01", 'N'));
  inst.setMenu(entries);
  ShellOnScreen s(kTarmikBuild, inst, "", "ADMIN", 'M');
  ShellPeer& shell = s.shell();
  shell.OpenMenuFiles();
  // Sets CurrentMenu as a packed number in its first two bytes; 7 selects the menu filled above.
  records::setPacked(shell.CurrentMenu(), {0, 2}, 7);
  shell.BuildMenu();
  auto rows = listed(shell);
  ASSERT_EQ(rows.size(), 99u);
  EXPECT_EQ(rows[97], "Eintrag 98");
  EXPECT_EQ(rows[98], "Eintrag 120");
  // An empty menu, and a read that fails: the build ends with what it has.
  records::setPacked(shell.CurrentMenu(), {0, 2}, 5);
  shell.BuildMenu();
  EXPECT_TRUE(listed(shell).empty());
  EXPECT_EQ(records::text(shell.screen().data(), shell.screen().layout().MenuListCount), "0000");
  records::setPacked(shell.CurrentMenu(), {0, 2}, 7);
  // The third read-next of this build fails with an I/O status; the two entries read before it
  // stay listed.
  files::testing::failNth(files::FH_READ_NEXT, 3, records::kStatusIoError);
  shell.BuildMenu();
  EXPECT_EQ(listed(shell), (std::vector<std::string>{"Eintrag 1", "Eintrag 2"}));
}

TEST_F(Menu, MenuFileThatNeedsReorganisingSaysSo) {
  inst.setMenu({menuEntry(0, 1, u8"Eins", "PZ01", 'N'), menuEntry(0, 2, u8"Zwei", "PZ01", 'N'),
                menuEntry(0, 3, u8"Drei", "PZ01", 'N')});
  // A record of another length reads as a damaged store; a file of other attributes as "39".
  for (records::FileStatus status : {records::kStatusCorrupt, records::kStatusAttributesDiffer}) {
    // "ENTER" answers the error box that the failed read brings up.
    ShellOnScreen s(kTarmikBuild, inst, "ENTER", "ADMIN", 'M');
    ShellPeer& shell = s.shell();
    shell.OpenMenuFiles();
    files::testing::failNth(files::FH_READ_NEXT, 3, status);
    shell.BuildMenu();
    // Cleared within the loop, because TearDown only runs after the whole test and the next round
    // would otherwise meet this failure.
    files::testing::clearFailures();
    EXPECT_EQ(listed(shell), (std::vector<std::string>{"Eins"}));
    std::string t = s.transcript();
    EXPECT_TRUE(contains(t, "=== BOX-FEHLER-OK")) << t;
    EXPECT_TRUE(contains(t, "Datei muß reorganisiert werden")) << t;
    // A damaged store is reported as "9/041" and differing attributes as "39", each after the file
    // and operation.
    EXPECT_TRUE(contains(t, status == records::kStatusCorrupt ? "FX01 READ 9/041" : "FX01 READ 39")) << t;
  }
}

TEST_F(Menu, StatusTextForms) {
  // PM49's form shows this position count right-aligned in six places, as "    17 Positionen".
  inst.setting("um21.positions", "17");
  struct Case {
    const char* program;
    const char* periodText;
    const char* periodCode;
    const char* addresses;
    std::string expected;
  } cases[] = {
      {"PMB0", "ABC", "123456", "0", "ABC 1234            "},
      {"PM7B", "ABCDEFGHIJKLMNO", "123456", "0", "ABCDEFGHIJKLMNO 123 "},
      {"PM6W", "  X", "123456", "0", " 1234               "},
      {"PMB0", "ABC", "12", "0", "ABC 12              "},
      {"PMB0", "ABC", "12 345", "0", "ABC 12 3            "},
      {"PM7Z", "ABC", "123456", "0", "1234                "},
      {"PM49", "", "", "0", "    17 Positionen    "},
      {"PM19", "", "", "1234", "  1234 Adressen      "},
      {"PS54", "", "", "999999", "999999 Adressen      "},
      {"PB13", "", "", "1234567", "****** Adressen      "},
  };
  // Traced for PMB0: the text "ABC", a blank and the first four characters of "123456" give "ABC
  // 1234", padded to 20. From "12 345" the four characters are "12 3". Address counts are
  // right-aligned in six places, and 1234567 does not fit, so it shows as asterisks.
  for (const auto& c : cases) {
    inst.setting("um30.addresses", c.addresses);
    ShellOnScreen s(kTarmikBuild, inst, "");
    ShellPeer& shell = s.shell();
    const auto& L = shell.area();
    records::setText(shell.common(), L.PeriodText, c.periodText);
    records::setText(shell.common(), L.PeriodCode, c.periodCode);
    records::setText(shell.LastCalledProgram(), {0, 5}, c.program);
    shell.StatusText();
    // Some expected texts run to 21 characters, so only their first 20, the field's width, are
    // compared.
    EXPECT_EQ(statusField(shell), c.expected.substr(0, 20)) << c.program << " " << c.periodText;
  }
  // A program without a form leaves what the last one built.
  ShellOnScreen s(kTarmikBuild, inst, "");
  ShellPeer& shell = s.shell();
  records::setText(shell.LastCalledProgram(), {0, 5}, "PM7Z");
  records::setText(shell.common(), shell.area().PeriodCode, "424242");
  shell.StatusText();
  records::setText(shell.LastCalledProgram(), {0, 5}, "PZ01");
  // PZ01 has no status form, so the field keeps PM7Z's "4242" from the call before.
  shell.StatusText();
  EXPECT_EQ(statusField(shell), "4242                ");
}

TEST_F(Menu, StatusTextAfterARunShowsWhatTheProgramLeft) {
  inst.setMenu({menuEntry(0, 1, u8"Periode", "PMB0", 'N'), menuEntry(0, 2, u8"Probe", "PZ01", 'N')});
  inst.setRights({rightsRecord(1, "NORA", "PMB0"), rightsRecord(1, "NORA", "PZ01")});
  inst.setting("entry.PMB0.period_text", "Q1 2026");
  inst.setting("entry.PMB0.period_code", "202601");
  // ENTER runs PMB0. Esc at the top asks whether to leave, N stays, and the second Esc with J
  // leaves.
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", "ENTER SHOT ESC N SHOT ESC J");
  ASSERT_TRUE(run.stopped);
  auto shot = run.transcript.find("=== SHOT");
  ASSERT_NE(shot, std::string::npos);
  // With PMB0's form, "Q1 2026" and the first four characters of "202601" give "Q1 2026 2026".
  EXPECT_TRUE(contains(run.transcript.substr(shot, 2500), "Q1 2026 2026")) << run.transcript.substr(shot, 2500);
  // Esc at the top clears it; it stays clear when the user does not leave.
  auto second = run.transcript.find("=== SHOT", shot + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_FALSE(contains(run.transcript.substr(second), "Q1 2026"));
}

TEST_F(Menu, GravilKnowsNoAddressCountForPS54) {
  ShellOnScreen s(kGravilBuild, inst, "");
  ShellPeer& shell = s.shell();
  // The gravil build's address-count list is used here; it leaves out PS54 and keeps PS04.
  records::setText(shell.common(), shell.area().InstallationType, "GRAVIL");
  records::setText(shell.LastCalledProgram(), {0, 5}, "PS54");
  shell.StatusText();
  EXPECT_EQ(statusField(shell), std::string(20, ' '));
  records::setText(shell.LastCalledProgram(), {0, 5}, "PS04");
  shell.StatusText();
  // The installation's default address count shows as 1234, right-aligned in six places.
  EXPECT_EQ(statusField(shell), "  1234 Adressen     ");
}

// --- walking ----------------------------------------------------------------------------------

TEST_F(Menu, EscapeRestoresEachLevelWithItsPositions) {
  std::vector<RecordBytes> entries;
  // A submenu entry opens the menu numbered like the entry itself: row 3 at the top is entry 30
  // and opens menu 30, whose row 12 is entry 112 and opens menu 112.
  for (int i = 1; i <= 5; ++i) {
    std::string t = "Oben " + std::to_string(i);
    entries.push_back(menuEntry(0, i * 10, std::u8string(t.begin(), t.end()), "", 'N'));
  }
  for (int i = 1; i <= 15; ++i) {
    std::string t = "Mitte " + std::to_string(i);
    entries.push_back(menuEntry(30, 100 + i, std::u8string(t.begin(), t.end()), "", 'N'));
  }
  entries.push_back(menuEntry(112, 1, u8"Unten", "PZ01", 'N'));
  inst.setMenu(entries);
  // Row 3 at the top (menu 30), row 12 there (menu 112), back twice, F5 shows the positions.
  std::string script = "DOWN DOWN ENTER " + std::string(11 * 5, ' ');
  for (int i = 0; i < 11; ++i) script += "DOWN ";
  script += "ENTER ESC F5 ESC F5 ESC N ESC J";
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", script);
  ASSERT_TRUE(run.stopped);
  const std::string& t = run.transcript;
  // Level 2 again with row 12 selected, then the top with row 3 and its title.
  auto first = t.find("--> event 5 ");
  ASSERT_NE(first, std::string::npos) << t;
  EXPECT_TRUE(contains(t.substr(first, 60), "sel 0012")) << t.substr(first, 60);
  auto second = t.find("--> event 5 ", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_TRUE(contains(t.substr(second, 60), "sel 0003")) << t.substr(second, 60);
  auto lastMenu = t.rfind("=== NEUSTART");
  EXPECT_TRUE(contains(t.substr(lastMenu, 2000), "A n w e n d u n g e n"));
  // Leaving is asked twice: "N" stays, "J" leaves.
  EXPECT_EQ(count(t, "Wollen Sie das System verlassen?"), 2u);
  // After leaving, the user's InMenuFlag in the installation is back to 'N'.
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'N');
}

TEST_F(Menu, TwentyLevelsDeepTheLastLevelIsReplaced) {
  std::vector<RecordBytes> entries;
  // Each menu m has one submenu entry m+1, so every ENTER goes one level deeper, over more levels
  // than the stack holds.
  for (int m = 0; m < 25; ++m) {
    std::string t = "Ebene " + std::to_string(m + 1);
    entries.push_back(menuEntry(m, m + 1, std::u8string(t.begin(), t.end()), "", 'N'));
  }
  inst.setMenu(entries);
  std::string script;
  for (int i = 0; i < 20; ++i) script += "ENTER ";
  script += "ESC SHOT ";
  for (int i = 0; i < 19; ++i) script += "ESC ";
  script += "J";
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", script);
  ASSERT_TRUE(run.stopped);
  // 19 opens reach depth 20 (menu 19); the 20th replaces it (menu 20); Esc shows level 19: menu 18.
  auto shot = run.transcript.rfind("=== SHOT");
  ASSERT_NE(shot, std::string::npos);
  std::string last = run.transcript.substr(shot, 2000);
  EXPECT_TRUE(contains(last, "Ebene 18 ")) << last;
  EXPECT_TRUE(contains(last, "Ebene 19")) << last;  // its one entry
}

TEST_F(Menu, NormalUserIsThrownOutWhenAnAdministratorLocksTheSystem) {
  inst.setMenu({menuEntry(0, 1, u8"Sperrprobe", "PZLK", 'N'), menuEntry(0, 2, u8"Probe", "PZ01", 'N')});
  inst.setRights({rightsRecord(1, "NORA", "PZLK"), rightsRecord(1, "NORA", "PZ01")});
  // While NORA's program runs, the administrator locks the system at another terminal.
  linkedAction = [&] {
    // Runs as a separate process on the same installation files, taking the place of another
    // workstation; F3 toggles the lock.
    ShellRun admin = runExecutable(TARMIK_BIN, inst, "ADMIN", "F3 ESC J");
    EXPECT_EQ(admin.returnCode, 0) << admin.console;
    EXPECT_TRUE(contains(admin.transcript, "System für Normalbenutzer gesperrt!"));
  };
  // The first ENTER runs PZLK, during which the lock is set. The second ENTER meets the lock,
  // shows the info box and ends NORA's session.
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", "ENTER ENTER");
  ASSERT_TRUE(run.stopped);
  EXPECT_TRUE(contains(run.transcript, "=== BOX-INFO"));
  EXPECT_TRUE(contains(run.transcript, "Programmaufruf durch Administrator z.Z. gesperrt."));
  EXPECT_EQ(inst.systemLockFlag(), 'J');
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'N');
  EXPECT_EQ(inst.inMenuFlag(1, "ADMIN"), 'N');
  // The administrators go on working and see the banner; they unlock again.
  ShellRun hanna = runInProcess(kTarmikBuild, inst, "HANNA", "SHOT F3 SHOT ESC J");
  // HANNA is privileged, so the lock lets her work. Her first shot shows the banner, F3 unlocks,
  // and her second shot is without it.
  ASSERT_TRUE(hanna.stopped);
  auto firstShot = hanna.transcript.find("=== SHOT");
  auto secondShot = hanna.transcript.find("=== SHOT", firstShot + 1);
  // Only the part between the two shots is searched, so the banner is checked before F3.
  EXPECT_TRUE(contains(hanna.transcript.substr(firstShot, secondShot - firstShot), "gesperrt!"));
  EXPECT_FALSE(contains(hanna.transcript.substr(secondShot, 2000), "gesperrt!"));
  EXPECT_EQ(inst.systemLockFlag(), 'N');
}

TEST_F(Menu, LockMetWhenAboutToRunStopsTheProgram) {
  inst.setMenu({menuEntry(0, 1, u8"Probe", "PZ01", 'N')});
  inst.setRights({rightsRecord(1, "NORA", "PZ01")});
  ShellOnScreen s(kTarmikBuild, inst, "ENTER");
  ShellPeer& shell = s.shell();
  shell.OpenMenuFiles();
  shell.BuildMenu();
  // Sets byte 160 of the 200-byte system record to 'J' after the menu was built, so only the
  // recheck just before the call can see the lock.
  rewriteShared(inst.path("FT00.DAT"), 200, 5, tools::installation::systemRecord('N'),
                [](RecordBytes& r) { r[160] = 'J'; });
  // Selects row 1, PZ01, so the walk starts past the event step without any screen input.
  shell.EntryIndex() = 1;
  MenuStep step = MenuStep::SelectItem;
  std::vector<MenuStep> steps;
  while (step != MenuStep::End) {
    steps.push_back(step);
    // Steps run until one returns End. SystemLocked ends the run here after the box, and RunItem
    // is never reached.
    step = shell.Step(step);
  }
  EXPECT_EQ(steps, (std::vector<MenuStep>{MenuStep::SelectItem, MenuStep::SetTitle,
                                           MenuStep::RecheckLock, MenuStep::SystemLocked}));
  EXPECT_FALSE(contains(inst.suiteLog(), "CALL PZ01"));
  EXPECT_TRUE(contains(s.transcript(), "Programmaufruf durch Administrator z.Z. gesperrt."));
}

TEST_F(Menu, ProgramWithoutRightsRecordIsRefusedWithTheStatus) {
  inst.setMenu({menuEntry(0, 1, u8"Rechte weg", "PZLK", 'N'), menuEntry(0, 2, u8"Probe", "PZ01", 'N')});
  inst.setRights({rightsRecord(1, "NORA", "PZLK"), rightsRecord(1, "NORA", "PZ01")});
  // The program takes NORA's right for PZ01 away; the menu shown is not built again.
  linkedAction = [&] {
    // Deletes NORA's PZ01 record from the rights file (35-byte records, 17-byte key) while PZLK
    // runs; the menu already on screen still lists PZ01.
    rewriteShared(inst.path("FX02.DAT"), 35, 17, tools::installation::rightsRecord(1, "NORA", "PZ01"),
                  nullptr, true);
  };
  // ENTER runs PZLK, DOWN ENTER selects PZ01, ENTER answers the warning box, and ESC J leaves.
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", "ENTER DOWN ENTER ENTER ESC J");
  ASSERT_TRUE(run.stopped);
  auto box = run.transcript.find("=== BOX-WARNUNG");
  ASSERT_NE(box, std::string::npos) << run.transcript;
  std::string part = run.transcript.substr(box, 800);
  EXPECT_TRUE(contains(part, "Sie sind nicht berechtigt!")) << part;
  // The warning carries the file status 23 of the rights read that found no record.
  EXPECT_TRUE(contains(part, "23")) << part;
  EXPECT_FALSE(contains(inst.suiteLog(), "CALL UX10 PZ01"));
}

TEST_F(Menu, RightsHandedToTheProgram) {
  // The entry's last value, '7', is handed on as type=7. The rights record's flag N and its ten
  // detail characters go with it.
  inst.setMenu({menuEntry(0, 1, u8"Probe", "PZ01", 'N', '7')});
  inst.setRights({rightsRecord(1, "NORA", "PZ01", 'N', "ABCDEFGHIJ")});
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", "ENTER ESC J");
  EXPECT_TRUE(contains(inst.suiteLog(), "CALL PZ01 type=7 right=N details=ABCDEFGHIJ")) << inst.suiteLog();
  // HANNA has no rights record, yet, being privileged, she gets right=J and blank details.
  run = runInProcess(kTarmikBuild, inst, "HANNA", "ENTER ESC J");
  EXPECT_TRUE(contains(inst.suiteLog(), "CALL PZ01 type=7 right=J details=" + std::string(10, ' ')));
}

TEST_F(Menu, LockToggleOnlyForAdministrators) {
  // NORA's F3 has no effect. HANNA's sets the lock, and ADMIN's three toggles go J, N, J, N; the
  // flag persists in the installation between runs.
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", "F3 ESC J");
  EXPECT_EQ(inst.systemLockFlag(), 'N');
  run = runInProcess(kTarmikBuild, inst, "HANNA", "F3 ESC J");
  EXPECT_EQ(inst.systemLockFlag(), 'J');
  run = runInProcess(kTarmikBuild, inst, "ADMIN", "F3 F3 F3 ESC J");
  EXPECT_EQ(inst.systemLockFlag(), 'N');
}

TEST_F(Menu, LockToggleThatCannotRewriteSaysSoAndShowsWhatIsStored) {
  ShellOnScreen s(kTarmikBuild, inst, "ENTER", "HANNA", 'H');
  ShellPeer& shell = s.shell();
  shell.OpenMenuFiles();
  // The first rewrite of FT00 fails with an I/O status, which the box reports as "30" along with
  // "FT00" and "REWR".
  files::testing::failNth(files::FH_REWRITE, 1, records::kStatusIoError);
  shell.LockToggle();
  std::string t = s.transcript();
  auto box = t.find("=== BOX-FEHLER-OK");
  ASSERT_NE(box, std::string::npos) << t;
  std::string part = t.substr(box, 800);
  EXPECT_TRUE(contains(part, "Fehler!")) << part;
  EXPECT_TRUE(contains(part, "FT00")) << part;
  EXPECT_TRUE(contains(part, "REWR")) << part;
  EXPECT_TRUE(contains(part, "30")) << part;
  // The banner stays blank and the file is back in input mode, as it was before the toggle.
  EXPECT_EQ(std::string(shell.LockBanner().begin(), shell.LockBanner().end()), std::string(40, ' '));
  EXPECT_EQ(shell.FT00().FCBOpenMode, files::OPEN_INPUT);
  EXPECT_EQ(inst.systemLockFlag(), 'N');
  // A failed open for input-output leaves the file open for input too.
  files::testing::failNth(files::FH_OPEN_I_O, 1, records::kStatusIoError);
  // The reopen for input-output fails this time; the file still ends in input mode and the flag
  // stays 'N'.
  shell.LockToggle();
  EXPECT_EQ(shell.FT00().FCBOpenMode, files::OPEN_INPUT);
  EXPECT_EQ(inst.systemLockFlag(), 'N');
}

TEST_F(Menu, SelectionOfNothingOrBeyondTheListIsIgnored) {
  inst.setMenu({menuEntry(0, 1, u8"Probe", "PZ01", 'N')});
  inst.setRights({rightsRecord(1, "NORA", "PZ01")});
  ShellOnScreen s(kTarmikBuild, inst, "");
  ShellPeer& shell = s.shell();
  shell.OpenMenuFiles();
  shell.BuildMenu();
  // Index 0 and indexes past the one-entry list (2, 99) have no slot, so SelectItem returns to the
  // loop head and ItemHelp calls nothing.
  for (std::uint16_t index : {0, 2, 99}) {
    shell.EntryIndex() = index;
    EXPECT_EQ(shell.Step(MenuStep::SelectItem), MenuStep::CheckSystemLock) << index;
    shell.ItemHelp();
  }
  EXPECT_FALSE(contains(inst.suiteLog(), "U000"));
  EXPECT_FALSE(contains(inst.suiteLog(), "PZ01"));
}

TEST_F(Menu, HelpOnTheShellAndOnAnEntryAndTheFunctionKeyPrograms) {
  inst.setMenu({menuEntry(0, 45, u8"Beiträge", "", 'N'), menuEntry(45, 1, u8"Probe", "PZ01", 'N')});
  // Two of these keys call help on the shell itself. Help on the selected entry names menu 045 and
  // its text, and UX10 runs PX97 before PX98.
  ShellRun run = runInProcess(kTarmikBuild, inst, "NORA", "F1 F2 F10 F6 F4 ESC J");
  ASSERT_TRUE(run.stopped);
  std::string log = inst.suiteLog();
  EXPECT_EQ(count(log, "CALL U000 1 PX01"), 2u) << log;
  // The text is matched only up to its umlaut.
  EXPECT_TRUE(contains(log, "CALL U000 I 045 Beitr")) << log;
  EXPECT_LT(log.find("CALL UX10 PX97"), log.find("CALL UX10 PX98"));
}

}  // namespace
}  // namespace menu::shell::testing
