/*
 * Drives dsgrun through the scripted back end. Each test writes a key script to a temporary file
 * and points TARMIK_SCREEN_SCRIPT at it, with a transcript file beside it, then fills a control
 * block and a data block, calls dsgrun and checks the returned fields, the return code,
 * DialogError, the transcript and standard error. The screenset behind dsgrun is one static per
 * process and lives across calls and tests, so every fixture test starts and ends with
 * testing::reset. script must come before the start call, because the back end is chosen only when
 * the screenset opens.
 */
#include "platform/screen/dsgrun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/screen/test_support.h"
#include "records/cp850.h"
#include "records/field.h"

using namespace platform::screen;
using records::DialogControlLayout;
using screen_test::TempFile;

namespace {

class DsgrunTest : public ::testing::Test {
 public:
  // Clears the screen size so scriptedSize falls back to its default; the first test expects 80 x
  // 24 in WindowValues.
  void SetUp() override {
    platform::screen::testing::reset();
    unsetenv("TARMIK_SCREEN_SIZE");
  }
  // Drops the script settings so the next test chooses its own back end; a test that needs the
  // terminal path unsets them itself as well.
  void TearDown() override {
    platform::screen::testing::reset();
    unsetenv("TARMIK_SCREEN_SCRIPT");
    unsetenv("TARMIK_SCREEN_TRANSCRIPT");
  }

  // Every call of one test appends to the same transcript, out_. The assertions can then look for
  // lines of several procedures in one read, and compare where they fall.
  void script(const std::string& keys) {
    keys_ = std::make_unique<TempFile>("keys", keys);
    setenv("TARMIK_SCREEN_SCRIPT", keys_->path().c_str(), 1);
    setenv("TARMIK_SCREEN_TRANSCRIPT", out_.path().c_str(), 1);
  }
  // Builds blocks that pass start's checks: constants 76 and 2, ScreensetName "MPX01", command "N"
  // and a blank procedure, which together make the start call. The list positions and the value
  // are set as digit fields, and L_ is kept so that call and list use the same layout.
  void blocks(const records::DialogDataLayout& L = records::kShellDataLayout) {
    L_ = &L;
    data_.assign(L.kSize, ' ');
    control_.bytes.fill(0);
    records::fill(control_, DialogControlLayout::DialogProcedure, ' ');
    records::fill(control_, DialogControlLayout::ScreensetName, ' ');
    records::setBinaryBE(control_, DialogControlLayout::BlockConstant, 76);
    records::setBinaryBE(control_, DialogControlLayout::VersionConstant, 2);
    records::setText(control_, DialogControlLayout::ScreensetName, "MPX01");
    records::setText(control_, DialogControlLayout::DialogCommand, "N");
    records::setText(data_, L.MenuListCount, "0000");
    records::setText(data_, L.MenuListSelection, "0000");
    records::setText(data_, L.MenuListTop, "0000");
    records::setText(data_, L.MenuValueField, "00000000");
  }
  // dsgrun trims trailing blanks and NULs from the procedure name. An empty name therefore means
  // the start call under "N", or the end call under "Q".
  int call(const char* procedure = "") {
    records::setText(control_, DialogControlLayout::DialogProcedure, procedure);
    return dsgrun(control_.data(), data_.data(), *L_);
  }
  unsigned error() const { return static_cast<unsigned>(records::binaryBE(control_, DialogControlLayout::DialogError)); }
  std::string field(records::Field f) const { return std::string(records::text(data_, f)); }
  // Writes at most 99 texts but stores the count n as given, so a count above the list's rows
  // reaches menuView, which clamps it.
  void list(int n) {
    for (int i = 1; i <= std::min(n, 99); ++i)
      records::setText(data_, L_->menuListText(static_cast<std::size_t>(i)),
                       records::toCp850("Eintrag " + std::to_string(i) + " für Größe"));
    records::setDigits(data_, L_->MenuListCount, static_cast<std::uint64_t>(n));
    records::setText(data_, L_->MenuListSelection, "0001");
    records::setText(data_, L_->MenuListTop, "0001");
  }

  TempFile out_{"transcript"};
  std::unique_ptr<TempFile> keys_;
  records::DialogControlBlock control_;
  std::vector<std::uint8_t> data_;
  const records::DialogDataLayout* L_ = &records::kShellDataLayout;
};

// Two DOWN keys move the selection from 1 to 3 while the top stays 1, and ENTER ends with event
// 48. BoxAnswer still holds the blank from blocks, so resultLine prints "answer" followed by two
// blanks.
TEST_F(DsgrunTest, MenuWindowShowsEveryFieldAndHandsBackTheUsersChoice) {
  script("DOWN DOWN ENTER");
  blocks();
  const auto& L = records::kShellDataLayout;
  records::setText(data_, L.TitleLine, "TARMIK 001 - 034 - 13.12.2022");
  records::setText(data_, L.ProgramLabel, "PX01 - 013");
  records::setText(data_, L.ProgramField, "PX01 ");
  records::setText(data_, L.TypeField, "TARMIK");
  records::setText(data_, L.HeaderField, records::toCp850("Turnverein Jößnitz"));
  records::setText(data_, L.ClientField, "042");
  records::setText(data_, L.EntryTextField, records::toCp850("M e n ü"));
  records::setText(data_, L.RightField, "J");
  records::setText(data_, L.DateField, "17.12.26");
  records::setText(data_, L.BoxTitle, "A n w e n d u n g e n");
  records::setText(data_, L.LockBannerField, records::toCp850("  System für Normalbenutzer gesperrt!   "));
  records::setText(data_, L.MenuStatusField, "  1234 Positionen   ");
  records::setText(data_, L.fkeyCaption(2), " Info ");
  records::setText(data_, L.fkeyCaption(3), "Sperre");
  records::setText(data_, L.fkeyCaption(9), "Hilfe ");
  records::setText(data_, L.MenuValueField, "001r0007");
  list(20);

  ASSERT_EQ(call(), 0);
  EXPECT_EQ(records::binaryBE(data_, {L.WindowValues.offset, 4}), 80u);
  EXPECT_EQ(records::binaryBE(data_, {L.WindowValues.offset + 4, 4}), 24u);
  ASSERT_EQ(call("NEUSTART"), 0);
  EXPECT_EQ(error(), 0u);
  EXPECT_EQ(field(L.MenuListSelection), "0003");
  EXPECT_EQ(field(L.MenuListTop), "0001");
  EXPECT_EQ(records::binaryBE(data_, L.EventField), 48u);
  EXPECT_EQ(field(L.MenuValueField), "001r0007");
  records::setText(control_, DialogControlLayout::DialogCommand, "Q");
  EXPECT_EQ(call(), 0);

  std::string t = out_.read();
  for (const char* shown :
       {"=== START MPX01 80x24", "=== NEUSTART", "TARMIK 001 - 034 - 13.12.2022", "PX01 - 013",
        "Mandant 042  TARMIK  Turnverein Jößnitz", "Datum 17.12.26", "M e n ü", "Recht J",
        "System für Normalbenutzer gesperrt!", "A n w e n d u n g e n", "> Eintrag 1 für Größe",
        "Eintrag 15 für Größe", " 1/20 ", "Status   1234 Positionen", "Wert -0012 0007", "PX01",
        "F2 Info  F3 Sperre  F9 Hilfe", "key DOWN -> sel 0002 top 0001",
        "--> event 48 answer   sel 0003 top 0001 value 001r0007", "=== END"})
    EXPECT_NE(t.find(shown), std::string::npos) << shown << "\n" << t;
  EXPECT_EQ(t.find("Eintrag 16 "), std::string::npos) << "only 15 rows fit in 24 lines";
}

// The count of 120 is clamped to 99. END selects row 99 and scrolls so that it is the last of the
// 15 rows shown: 99 - 15 + 1 = 85.
TEST_F(DsgrunTest, ListCountBeyondTheFieldIsCutToItsNinetyNineRows) {
  script("END ENTER");
  blocks();
  list(120);
  call();
  ASSERT_EQ(call("NEUSTART"), 0);
  EXPECT_EQ(field(L_->MenuListSelection), "0099");
  EXPECT_EQ(field(L_->MenuListTop), "0085");
  std::string t = out_.read();
  EXPECT_NE(t.find(" 1/99 "), std::string::npos) << t;
  EXPECT_NE(t.find("key END -> sel 0099 top 0085"), std::string::npos);
}

// digitsOf gives -1 for "AB12" and for blanks. menuView then takes max(0, -1) = 0 for the
// selection and max(1, -1) = 1 for the top, and ENTER hands these back.
TEST_F(DsgrunTest, PositionsThatAreNoNumbersStartAtTheTop) {
  script("ENTER");
  blocks();
  list(5);
  records::setText(data_, L_->MenuListSelection, "AB12");
  records::setText(data_, L_->MenuListTop, "    ");
  call();
  ASSERT_EQ(call("NEUSTART"), 0);
  EXPECT_EQ(field(L_->MenuListSelection), "0000");
  EXPECT_EQ(field(L_->MenuListTop), "0001");
}

// The data block uses the other registered layout. On the retry box "A" cancels, which gives the
// answer C, and on the question "J" gives J.
TEST_F(DsgrunTest, BoxesShowTheirTextAndSetTheAnswerInTheOlderLayoutToo) {
  script("A J");
  blocks(records::kGravilDataLayout);
  const auto& L = records::kGravilDataLayout;
  call();
  std::string text = records::toCp850("Datei zur Zeit gesperrt - bitte warten! ");
  text.resize(70, ' ');
  // The text is padded to 70 bytes so that "FX01 OPEN9A" lands in bytes 70 to 99. The transcript
  // shows that part as it stands, with the status '9' and the byte after it written as "9/" and
  // the byte's number.
  records::setText(data_, L.BoxText, text + "FX01 OPEN9A");
  ASSERT_EQ(call("BOX-FEHLER-RC"), 0);
  EXPECT_EQ(data_[3147], 'C');
  records::setText(data_, L.BoxText, records::toCp850("Wollen Sie das System verlassen?"));
  ASSERT_EQ(call("BOX-FRAGE"), 0);
  EXPECT_EQ(data_[3147], 'J');
  std::string t = out_.read();
  EXPECT_NE(t.find("=== BOX-FEHLER-RC"), std::string::npos);
  EXPECT_NE(t.find("FX01 OPEN 9/065"), std::string::npos) << t;
  EXPECT_NE(t.find("> Warten <  [ Abbrechen ]"), std::string::npos) << t;
  EXPECT_NE(t.find("Wollen Sie das System verlassen?"), std::string::npos);
  EXPECT_NE(t.find("--> event 48 answer J"), std::string::npos);
}

// Neither procedure reads a key, so the single ESC in the script reaches NEUSTART and leaves event
// 0.
TEST_F(DsgrunTest, DesktopResetAndMouseWaitTakeNoKey) {
  script("ESC");
  blocks();
  call();
  EXPECT_EQ(call("SETZEN-DESKTOP-WINDOW"), 0);
  EXPECT_EQ(call("MAUS-WARTEN"), 0);
  ASSERT_EQ(call("NEUSTART"), 0);
  EXPECT_EQ(records::binaryBE(data_, L_->EventField), 0u) << "Esc";
}

// Each case resets the screenset and uses an empty script, so any key request fails. prepare
// breaks the blocks or makes the start call first, and the procedure is then called with stderr
// captured.
TEST_F(DsgrunTest, FailuresSetTheErrorAndSayWhatWentWrong) {
  struct Case {
    const char* what;
    void (*prepare)(DsgrunTest&);
    const char* procedure;
    unsigned error;
    const char* message;
  };
  const Case cases[] = {
      {"box before the start", [](DsgrunTest&) {}, "BOX-FEHLER-OK", records::kDialogErrorNotStarted,
       "nicht gestartet"},
      {"wrong constant",
       [](DsgrunTest& t) { records::setBinaryBE(t.control_, DialogControlLayout::BlockConstant, 75); },
       "", records::kDialogErrorBadControl, "Steuerblock"},
      {"other screenset",
       [](DsgrunTest& t) { records::setText(t.control_, DialogControlLayout::ScreensetName, "MPX02"); },
       "", records::kDialogErrorBadControl, "MPX02"},
      {"unknown procedure", [](DsgrunTest& t) { t.call(); }, "BOX-ANDERS",
       records::kDialogErrorNoProcedure, "BOX-ANDERS"},
      {"script at its end", [](DsgrunTest& t) { t.call(); }, "NEUSTART", records::kDialogErrorScript,
       "zu Ende"},
  };
  for (const Case& c : cases) {
    platform::screen::testing::reset();
    script("");
    blocks();
    records::setText(data_, L_->BoxText, "Programm kann nicht geladen werden. - ENTER");
    c.prepare(*this);
    ::testing::internal::CaptureStderr();
    int rc = call(c.procedure);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, static_cast<int>(c.error)) << c.what;
    EXPECT_EQ(error(), c.error) << c.what;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
  }
  // fail writes a FAILURE line only while a back end is open. The cases that fail before the start
  // therefore leave nothing in the transcript, and only the run-out script case does.
  EXPECT_NE(out_.read().find("=== FAILURE 5"), std::string::npos);
}

// Without a start call and with command "N", procedure fails. It appends the trimmed box text to
// the console line so that the message is not lost.
TEST_F(DsgrunTest, BoxBeforeTheStartTellsItsMessageOnTheConsole) {
  blocks();
  records::setText(data_, L_->BoxText, "Programm kann nicht geladen werden. - ENTER PX00");
  ::testing::internal::CaptureStderr();
  call("BOX-FEHLER-OK");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Programm kann nicht geladen werden. - ENTER PX00"), std::string::npos) << err;
}

// A program that runs before the screen (the profile's) asks its box to wait: it is shown right
// after the start, before anything else; without a screen to come it is told on the console.
TEST_F(DsgrunTest, BoxThatWaitsForTheScreenIsShownAtTheStart) {
  // Under "W" the box is kept and the call returns 0. The start call shows the box, ENTER answers
  // it, and ESC then answers NEUSTART.
  script("ENTER ESC");
  blocks();
  records::setText(control_, DialogControlLayout::DialogCommand, "W");
  records::setText(data_, L_->BoxText, records::toCp850("Profil nicht geladen: U009PROF.DAT ist ein Verweis"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(call("BOX-FEHLER-OK"), 0);
  EXPECT_EQ(error(), 0u);
  records::setText(control_, DialogControlLayout::DialogCommand, "N");
  records::setText(data_, L_->BoxText, "");
  EXPECT_EQ(call(), 0);
  EXPECT_EQ(call("NEUSTART"), 0);
  // The kept box was shown, so tellKeptBoxes after the loop finds nothing and only drops its stop
  // hook; nothing reaches stderr.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  std::string t = out_.read();
  auto box = t.find("=== BOX-FEHLER-OK");
  EXPECT_LT(t.find("=== START"), box) << t;
  EXPECT_LT(box, t.find("Profil nicht geladen: U009PROF.DAT ist ein Verweis")) << t;
  EXPECT_LT(t.find("Profil nicht geladen"), t.find("=== NEUSTART")) << t;
  // A single occurrence shows that the box was drawn once, in the transcript, and not written to
  // the console as well.
  EXPECT_EQ(screen_test::count(t, "Profil nicht geladen"), 1) << t;

  // The start fails (no terminal): the waiting box goes to the console with the failure.
  platform::screen::testing::reset();
  // With no script and TERM set to "dumb", the curses back end cannot open. fail then calls
  // tellKeptBoxes, which prints the waiting box to stderr.
  unsetenv("TARMIK_SCREEN_SCRIPT");
  const char* saved = std::getenv("TERM");
  std::string term = saved ? saved : "";
  setenv("TERM", "dumb", 1);
  blocks();
  records::setText(control_, DialogControlLayout::DialogCommand, "W");
  records::setText(data_, L_->BoxText, records::toCp850("Profil nicht geladen: U009PROF.LCK darf nicht geöffnet werden"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(call("BOX-FEHLER-OK"), 0);
  records::setText(control_, DialogControlLayout::DialogCommand, "N");
  EXPECT_EQ(call(), static_cast<int>(records::kDialogErrorNoTerminal));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Profil nicht geladen: U009PROF.LCK darf nicht geöffnet werden"), std::string::npos) << err;
  if (saved) setenv("TERM", term.c_str(), 1); else unsetenv("TERM");
}

TEST_F(DsgrunTest, UnusableTerminalIsAFailureNotAHang) {
  unsetenv("TARMIK_SCREEN_SCRIPT");
  const char* saved = std::getenv("TERM");
  std::string term = saved ? saved : "";
  for (const char* t : {"dumb", ""}) {
    if (*t) setenv("TERM", t, 1); else unsetenv("TERM");
    blocks();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(call(), static_cast<int>(records::kDialogErrorNoTerminal));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Terminal"), std::string::npos) << err;
  }
  // The last pass leaves TERM unset, so only a TERM that was set before the loop needs to be put
  // back.
  if (saved) setenv("TERM", term.c_str(), 1);
}

// With null block pointers dsgrunFor refuses the call before touching any block. It returns a
// non-zero error, and stderr is captured only to keep the test output quiet.
TEST(DsgrunEntry, CalledByNameWithBothBlocks) {
  registerDsgrun(records::kShellDataLayout);
  std::uint8_t* none[] = {nullptr, nullptr};
  ::testing::internal::CaptureStderr();
  EXPECT_NE(DSGRUN(2, none), 0);
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
