// The screen routines on the real screen run time with its scripted back end: a whole session of
// menu and boxes as the shell runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "menu/screen/screen_routines.h"
#include "platform/runtime/call.h"
#include "platform/runtime/console.h"
#include "platform/screen/dsgrun.h"
#include "records/common_area.h"
#include "records/cp850.h"
#include "testing/scratch_folder.h"

using namespace menu;

namespace {

// Runs ScreenRoutines against the scripted screen run time. Keys come from a script file named in
// an environment variable, and output goes to a transcript file.
class ScriptedSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // ScreenRoutines' screen calls reach DSGRUN through the linked-program registry, so the
    // registration must come before any call.
    platform::runtime::registerLinkedProgram("DSGRUN", platform::screen::DSGRUN);
    platform::screen::testing::reset();
    // The transcript path is set before the screenset starts, so every screen and box is written
    // to out.txt.
    setenv("TARMIK_SCREEN_TRANSCRIPT", (dir_ / "out.txt").c_str(), 1);
    records::setText(common_, C.InstallationType, "TARMIK");
    records::setText(common_, C.HeaderText, records::toCp850("Reitverein Übach"));
    records::setText(common_, C.VersionText, "034 - 13.12.2022019");
    const std::uint8_t map[] = {10, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::copy(std::begin(map), std::end(map), common_.begin() + static_cast<std::ptrdiff_t>(C.FunctionKeyMap.offset));
  }
  void TearDown() override {
    platform::screen::testing::reset();
    // The environment variables would outlive the test, so they are unset here.
    unsetenv("TARMIK_SCREEN_SCRIPT");
    unsetenv("TARMIK_SCREEN_TRANSCRIPT");
  }
  // The script file is written before its path is set, so the run time finds the keys when the
  // screenset starts.
  void script(const std::string& keys) {
    std::ofstream(dir_ / "keys.txt") << keys;
    setenv("TARMIK_SCREEN_SCRIPT", (dir_ / "keys.txt").c_str(), 1);
  }
  std::string transcript() const {
    std::ifstream in(dir_ / "out.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The required order: dialog control, dialog data, screenset start, then the procedure run.
  void start(ScreenRoutines& s) {
    s.InitDialogControl();
    s.InitDialogData();
    s.StartScreenset();
    s.RunProcedure();
  }

  const records::CommonAreaLayout& C = records::kCommonAreaTarmik;
  const records::DialogDataLayout& L = records::kShellDataLayout;
  std::vector<std::uint8_t> common_ = records::initialCommonArea(records::kCommonAreaTarmik);
  // -1 shows whether QuitScreenset stored its return code of 0.
  std::int32_t rc_ = -1;
  test_support::ScratchFolder folder_{"routines"};
  std::filesystem::path dir_ = folder_.path();
};

TEST_F(ScriptedSession, MenuAndEveryKindOfBoxAreAnswered) {
  script(
      "PGDN END ENTER  "  // menu: the last of 99 rows selected
      "J  N  ESC  "       // three questions
      "W  A  "            // the retry box: wait, then cancel
      "ENTER ESC SPACE "  // error, information, warning
      "S-F7");            // menu again: Shift-F7 acts as F7
  ScreenRoutines s(common_, records::kTarmikLayouts, rc_);
  start(s);
  records::Bytes d = s.data();
  for (std::size_t i = 1; i <= 99; ++i)
    records::setText(d, L.menuListText(i), records::toCp850("Eintrag " + std::to_string(i) + " Größe"));
  records::setText(d, L.MenuListCount, "0099");
  records::setText(d, L.MenuListSelection, "0001");
  records::setText(d, L.MenuListTop, "0001");
  records::setText(d, L.BoxTitle, "A n w e n d u n g e n");

  s.ShowMenu();
  EXPECT_EQ(s.actionCode(), '0');
  EXPECT_EQ(std::string(records::text(d, L.MenuListSelection)), "0099");
  // With 99 rows, selecting the last one puts row 85 at the top, leaving rows 85 to 99 in view.
  EXPECT_EQ(std::string(records::text(d, L.MenuListTop)), "0085");

  // ESC on a question answers "N".
  const char answers[] = {'J', 'N', 'N'};
  for (char expected : answers) {
    s.setMessageLine(u8"Wollen Sie das System verlassen?");
    s.BoxQuestion();
    EXPECT_EQ(s.boxAnswer(), expected);
  }
  s.setMessageLine(u8"Datei zur Zeit gesperrt - bitte warten! ");
  s.setMessageFile("FX01 ");
  s.setMessageOperation("OPEN");
  // Status nine(68) appears in the transcript as "9/068".
  s.setMessageStatus(records::FileStatus::nine(68));
  s.BoxErrorRc();
  // W waits and returns something other than C. The second box gets A and cancels with C.
  EXPECT_NE(s.boxAnswer(), 'C') << "wait";
  s.setMessageLine(u8"Datei zur Zeit gesperrt - bitte warten! ");
  s.BoxErrorRc();
  EXPECT_EQ(s.boxAnswer(), 'C');
  s.setMessageLine(u8"Programm kann nicht geladen werden. - ENTER ");
  s.BoxErrorOk();
  s.setMessageLine(u8"Programmaufruf durch Administrator z.Z. gesperrt.");
  s.BoxInformation();
  s.setMessageLine(u8"Sie sind nicht berechtigt!  ");
  s.BoxWarning();
  // After the boxes, all 82 bytes of the message area are blank.
  EXPECT_TRUE(records::equals(s.message(), {0, 82}, ""));

  s.ShowMenu();
  EXPECT_EQ(s.actionCode(), 7) << "Shift-F7 maps like F7";
  s.QuitScreenset();
  EXPECT_EQ(rc_, 0);

  // The transcript must show each box kind, the file status, the header line, the version line and
  // the function key line.
  std::string t = transcript();
  for (const char* shown : {"=== BOX-FRAGE", "=== BOX-FEHLER-RC", "=== BOX-FEHLER-OK", "=== BOX-INFO",
                            "=== BOX-WARNUNG", "FX01 OPEN 9/068", "Reitverein Übach",
                            "TARMIK 000 - 034 - 13.12.2022", "Programmaufruf durch Administrator z.Z. gesperrt.",
                            "F1 Hilfe", "=== END"})
    EXPECT_NE(t.find(shown), std::string::npos) << shown << "\n" << t;
}

TEST_F(ScriptedSession, ScriptThatRunsOutEndsTheRunWithTheReport) {
  script("DOWN");
  ScreenRoutines s(common_, records::kTarmikLayouts, rc_);
  start(s);
  records::setText(s.data(), L.MenuListCount, "0003");
  // No console input is given, so when the script runs out the run exits with the script error
  // code and prints the error report.
  EXPECT_EXIT(
      {
        std::istringstream none;
        platform::runtime::setConsoleStreams(&none, nullptr);
        s.ShowMenu();
      },
      ::testing::ExitedWithCode(records::kDialogErrorScript),
      "Tastenskript ist zu Ende\n(.|\n)*Fehlernr. : 0005\nDetails 1 : 0002\nDetails 2 : 0000\n$");
}

TEST_F(ScriptedSession, BoxBeforeTheScreensetStartsSaysSoOnTheConsole) {
  script("");
  ScreenRoutines s(common_, records::kTarmikLayouts, rc_);
  // A box shown before StartScreenset cannot reach the screenset. The run prints the message and
  // file id to the console and exits with the not-started code.
  EXPECT_EXIT(
      {
        std::istringstream none;
        platform::runtime::setConsoleStreams(&none, nullptr);
        s.setMessageLine(u8"Programm kann nicht geladen werden. - ENTER ");
        s.setMessageFile("PX00 ");
        s.BoxErrorOk();
      },
      ::testing::ExitedWithCode(records::kDialogErrorNotStarted),
      "nicht gestartet(.|\n)*Programm kann nicht geladen werden. - ENTER +PX00(.|\n)*Fehlernr. : 0001");
}

}  // namespace
