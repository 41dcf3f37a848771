// The screen routines against a stand-in for the screen run time that records every call.
#include "menu/screen/screen_routines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/runtime/call.h"
#include "platform/runtime/console.h"
#include "platform/runtime/services.h"
#include "records/common_area.h"
#include "records/cp850.h"

using namespace menu;
using records::DialogControlLayout;

namespace {

// Records what each DSGRUN call received and holds what fakeDsgrun hands back on the next call:
// event, error number, two details and return code.
struct FakeScreen {
  int calls = 0;
  std::vector<std::string> procedures;  // DialogProcedure of each call, trimmed
  std::vector<char> commands;
  std::vector<std::uint8_t> control, data;  // the blocks as the last call saw them
  // 99 is neither a function key nor Shift-F7 or Shift-F8, so MapKey passes it through unless a
  // test sets another event.
  std::uint8_t event = 99;
  std::uint16_t error = 0, detail1 = 0, detail2 = 0;
  int rc = 0;
};
// Reset in SetUp, so each test starts with no recorded calls and no error.
FakeScreen g_fake;

// Reads the control block at the offsets this function assumes, with the procedure name in bytes
// 100 to 131 and the command at byte 96. It writes the event into the data block and the error and
// both details big-endian into bytes 6 to 11, then returns rc as the program's result.
int fakeDsgrun(int count, std::uint8_t** params) {
  EXPECT_EQ(count, 2);
  std::uint8_t* c = params[0];
  g_fake.calls++;
  g_fake.control.assign(c, c + 400);
  std::string proc(reinterpret_cast<char*>(c) + 100, 32);
  while (!proc.empty() && proc.back() == ' ') proc.pop_back();
  g_fake.procedures.push_back(proc);
  g_fake.commands.push_back(static_cast<char>(c[96]));
  const auto& L = records::kShellDataLayout;
  // Which block arrived is told by what the routines under test use; both layouts put the event
  // in the same place.
  params[1][L.ScreenEvent.offset] = g_fake.event;
  c[6] = static_cast<std::uint8_t>(g_fake.error >> 8);
  c[7] = static_cast<std::uint8_t>(g_fake.error);
  c[8] = static_cast<std::uint8_t>(g_fake.detail1 >> 8);
  c[9] = static_cast<std::uint8_t>(g_fake.detail1);
  c[10] = static_cast<std::uint8_t>(g_fake.detail2 >> 8);
  c[11] = static_cast<std::uint8_t>(g_fake.detail2);
  return g_fake.rc;
}

// Each test gets a fresh call record, a tarmik CommonArea built from its initial values and a
// ScreenRoutines over it. rc_ starts at -1, so any return code a call stores is visible.
class RoutinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = FakeScreen{};
    screen_.emplace(common_, records::kTarmikLayouts, rc_);
    platform::runtime::registerLinkedProgram("DSGRUN", fakeDsgrun);  // after the real one
    // The data block as the screenset last handed it back, for the checks.
  }
  std::string dataText(records::Field f) const { return std::string(records::text(screen_->data(), f)); }
  std::string controlText(records::Field f) const { return std::string(records::text(screen_->control(), f)); }
  // Writes bytes from the first FunctionKeyMap entry onwards; a shorter list such as {0} changes
  // only the first keys and leaves the rest as they were.
  void keyMap(std::initializer_list<std::uint8_t> bytes) {
    std::size_t i = C.FunctionKeyMap.offset;
    for (auto b : bytes) common_[i++] = b;
  }

  const records::CommonAreaLayout& C = records::kCommonAreaTarmik;
  const records::DialogDataLayout& L = records::kShellDataLayout;
  std::vector<std::uint8_t> common_ = records::initialCommonArea(records::kCommonAreaTarmik);
  std::int32_t rc_ = -1;
  std::optional<ScreenRoutines> screen_;
};

// The block is filled with 0xEE first so that bytes InitDialogControl leaves alone stay
// recognisable; the sampled offsets cover both ends of several zero and blank fields.
TEST_F(RoutinesTest, ControlBlockIsSetUpByKindAndStartedWithItsConstants) {
  auto& s = *screen_;
  std::ranges::fill(s.control(), 0xEE);
  s.InitDialogControl();
  records::Bytes b = s.control();
  for (std::size_t i : {0u, 3u, 4u, 6u, 7u, 19u, 84u, 89u, 97u, 99u, 132u, 133u, 142u, 143u})
    EXPECT_EQ(b[i], 0) << i;
  for (std::size_t i : {20u, 83u, 90u, 95u, 96u, 100u, 131u, 134u, 141u, 144u, 399u})
    EXPECT_EQ(b[i], ' ') << i;
  EXPECT_EQ(b[5], 0xEE) << "byte 5 is not touched";

  records::setText(common_, C.HeaderText, records::toCp850("Verein für Größe"));
  s.InitDialogData();
  s.StartScreenset();
  EXPECT_EQ(controlText(DialogControlLayout::DialogCommand), "N");
  EXPECT_EQ(records::binaryBE(s.control(), DialogControlLayout::BlockConstant), 76u);
  // The version constant 2 shows in byte 4, which the zero pass had cleared.
  EXPECT_EQ(b[4], 2);
  EXPECT_EQ(controlText(DialogControlLayout::ScreensetName), "MPX01" + std::string(251, ' '));
  EXPECT_EQ(dataText(L.HeaderField), records::toCp850("Verein für Größe") + std::string(24, ' '));
  s.RunProcedure();
  ASSERT_EQ(g_fake.calls, 1);
  EXPECT_EQ(g_fake.procedures[0], "") << "the start call has no procedure";
  EXPECT_EQ(g_fake.commands[0], 'N');
}

// Runs the same checks over both builds' layouts, each with its own CommonArea and ScreenRoutines;
// 0xEE marks the bytes InitDialogData must not touch.
TEST_F(RoutinesTest, DataBlockIsSetUpInBothLayoutsAndKeepsTheScreensetsOwnBytes) {
  for (const records::BuildLayouts* b : {&records::kTarmikLayouts, &records::kGravilLayouts}) {
    const records::BuildLayouts& build = *b;
    const auto& CL = *build.commonArea;
    const auto& DL = *build.dialogData;
    std::vector<std::uint8_t> area = records::initialCommonArea(CL);
    const std::uint8_t preset1[] = {1, 2, 3, 4};
    // The four binary bytes written at offset 999 are expected back in Preset1Field, and only the
    // first four characters of ScreenPreset2 are expected in Preset2Field.
    std::copy(std::begin(preset1), std::end(preset1), area.begin() + 999);
    records::setText(area, CL.ScreenPreset2, "ABCDEFGHIJ");
    std::int32_t rc = 0;
    ScreenRoutines s(area, build, rc);
    ASSERT_EQ(s.data().size(), DL.kSize);
    std::ranges::fill(s.data(), 0xEE);
    s.InitDialogData();
    records::Bytes d = s.data();
    EXPECT_EQ(records::binaryBE(d, DL.Preset1Field), 0x01020304u);
    EXPECT_EQ(records::text(d, DL.Preset2Field), "ABCD");
    EXPECT_EQ(records::text(d, DL.MenuValueField), "00000000");
    EXPECT_EQ(records::binaryBE(d, DL.EventField), 0u);
    EXPECT_EQ(records::text(d, DL.ClientField), "000");
    for (records::Field f : {DL.MenuListCount, DL.MenuListSelection, DL.MenuListTop, DL.SpareDigits[0],
                             DL.SpareDigits[1], DL.SpareDigits[2]})
      EXPECT_EQ(records::text(d, f), "0000");
    for (records::Field f : {DL.TitleLine, DL.BoxText, DL.BoxAnswer, DL.MenuListTexts, DL.LockBannerField,
                             DL.MenuStatusField, DL.FKeyCaptions, records::Field{0, 883}})
      EXPECT_TRUE(records::equals(d, f, "")) << f.offset;
    // Bytes 883 to 894 and the kept tail keep 0xEE, while the byte before the tail and the last
    // byte are blanked, so the tail ends before the block does.
    for (std::size_t i = 883; i <= 894; ++i) EXPECT_EQ(d[i], 0xEE) << i;
    for (std::size_t i = DL.KeptTail.offset; i < DL.KeptTail.end(); ++i) EXPECT_EQ(d[i], 0xEE) << i;
    EXPECT_EQ(d[DL.KeptTail.offset - 1], ' ');
    EXPECT_EQ(d.back(), ' ');
  }
}

TEST_F(RoutinesTest, EveryProcedureCallBlanksTheNameAndASuccessfulOneTheMessage) {
  auto& s = *screen_;
  s.InitDialogControl();
  s.InitDialogData();
  // A return code of 12 checks that RunProcedure passes DSGRUN's result into the caller's return
  // code.
  g_fake.rc = 12;
  s.setMessageLine(u8"Fehler beim Öffnen");
  s.setMessageFile("FX02 ");
  s.setProcedure("SETZEN-DESKTOP-WINDOW");
  s.RunProcedure();
  EXPECT_EQ(g_fake.procedures.back(), "SETZEN-DESKTOP-WINDOW");
  std::string box = records::toCp850("Fehler beim Öffnen");
  // BoxText is 100 bytes here: the message line padded to 70, the five-byte file id, then 25
  // blanks.
  box.resize(70, ' ');
  EXPECT_EQ(dataText(L.BoxText), box + "FX02 " + std::string(25, ' '))
      << "the message reaches the screen with any procedure";
  EXPECT_EQ(controlText(DialogControlLayout::DialogProcedure), std::string(32, ' '));
  EXPECT_TRUE(records::equals(s.message(), {0, 82}, ""));
  EXPECT_EQ(rc_, 12);
  s.RunProcedure();
  EXPECT_EQ(g_fake.procedures.back(), "") << "a second call without a name runs no procedure";
}

// With the map 21 to 30, key k gives 20 + k, so each expected action shows which map byte the
// event read. Events 53 and 54 read the F7 and F8 bytes, and codes outside the keys come back
// unchanged.
TEST_F(RoutinesTest, MapKeyFollowsTheFunctionKeyMap) {
  keyMap({21, 22, 23, 24, 25, 26, 27, 28, 29, 30});
  struct Case {
    std::uint8_t event, action;
  };
  const Case cases[] = {{1, 21},  {2, 22},  {3, 23},  {4, 24},  {5, 25},  {6, 26},
                        {7, 27},  {53, 27}, {8, 28},  {54, 28}, {9, 29},  {10, 30},
                        {0, 0},   {48, 48}, {91, 91}, {92, 92}, {99, 99}, {11, 11}};
  // The screen hands the event back from a procedure call; MapKey translates it.
  for (const Case& c : cases) {
    g_fake.event = c.event;
    screen_->BoxWarning();
    EXPECT_EQ(screen_->actionCode(), c.action) << int(c.event);
  }
  // Overwrites only F1's map byte; the others keep 22 to 30.
  keyMap({0});
  g_fake.event = 1;
  screen_->BoxWarning();
  EXPECT_EQ(screen_->actionCode(), 0) << "a map byte of 0 gives the code of Esc";
  // The translation runs after every procedure call.
  keyMap({21, 22, 23, 24, 25, 26, 27, 28, 29, 30});
  g_fake.event = 54;
  screen_->BoxInformation();
  EXPECT_EQ(screen_->actionCode(), 28);
}

// The key map {10,2,3,0,11,6,9,8,7,1} drives the caption row. F1 maps to 10 and shows "Hilfe", F4
// (0) and F5 (11) get blanks, and F7 maps to 9 and shows "Cap9".
TEST_F(RoutinesTest, ShowMenuFillsTheWindowFromCommonAreaAndCaptions) {
  auto& s = *screen_;
  s.InitDialogControl();
  s.InitDialogData();
  std::array<std::uint8_t, 54> captions;
  for (std::size_t k = 1; k <= 9; ++k)
    records::setText(captions, ScreenRoutines::captionField(k), "Cap" + std::to_string(k));
  s.setCaptions(captions);
  keyMap({10, 2, 3, 0, 11, 6, 9, 8, 7, 1});
  records::setText(common_, C.InstallationType, "PELUNO");
  records::setText(common_, C.HeaderNumber, "017");
  records::setText(common_, C.HeaderText, records::toCp850("Schützenverein"));
  // The packed bytes 0x04 0x2C give the client digits "042"; the last nibble is not shown.
  common_[C.ClientCode.offset] = 0x04;
  common_[C.ClientCode.offset + 1] = 0x2C;
  records::setText(common_, C.SelectedEntryText, records::toCp850("M e n ü"));
  records::setText(common_, C.ProgramRight, "N");
  records::setText(common_, C.VersionText, "034 - 13.12.2022019");
  // Given as YYMMDD, expected back day first as DD.MM.YY.
  const std::uint8_t date[] = {'2', '6', '1', '2', '1', '7'};
  s.setMenuDate(date);
  // A message left over before ShowMenu appears in BoxText and is blank after the call.
  s.setMessageLine(u8"übrig geblieben");
  // Event 2 is F2, whose map byte is 2, so the action code stays 2.
  g_fake.event = 2;

  s.ShowMenu();

  EXPECT_EQ(g_fake.procedures.back(), "NEUSTART");
  EXPECT_EQ(dataText(L.FKeyCaptions), "Hilfe Cap2  Cap3        " "      Cap6  Cap9  Cap8  Cap7  ");
  EXPECT_EQ(dataText(L.TypeField), "PELUNO");
  EXPECT_EQ(dataText(L.HeaderField), records::toCp850("Schützenverein") + std::string(26, ' '));
  EXPECT_EQ(dataText(L.ClientField), "042");
  EXPECT_EQ(dataText(L.EntryTextField), records::toCp850("M e n ü") + std::string(33, ' '));
  EXPECT_EQ(dataText(L.RightField), "N");
  EXPECT_EQ(dataText(L.DateField), "17.12.26");
  EXPECT_EQ(dataText(L.ProgramField), "PX01 ");
  EXPECT_EQ(dataText(L.ProgramLabel), "PX01 - 013 ");
  EXPECT_EQ(dataText(L.TitleLine), "PELUNO 017 - 034 - 13.12.2022 ");
  std::string box = records::toCp850("übrig geblieben");
  box.resize(100, ' ');
  EXPECT_EQ(dataText(L.BoxText), box);
  EXPECT_TRUE(records::equals(s.message(), {0, 82}, ""));
  EXPECT_EQ(s.actionCode(), 2) << "F2's map byte";
}

// An id with an inner blank: the label stops at the blank, while ProgramField keeps all four bytes
// and a trailing blank.
TEST_F(RoutinesTest, ProgramLabelStopsAtTheFirstBlankOfTheId) {
  std::int32_t rc = 0;
  ScreenRoutines s(common_, records::kTarmikLayouts, rc, "PX 1", "013");
  s.InitDialogControl();
  s.InitDialogData();
  s.ShowMenu();
  EXPECT_EQ(std::string(records::text(s.data(), L.ProgramLabel)), "PX - 013   ");
  EXPECT_EQ(std::string(records::text(s.data(), L.ProgramField)), "PX 1 ");
}

// The older build is checked at fixed offsets in its own 48868-byte data block. Its title shows
// only three characters of the version text, with the header number from the initial area.
TEST_F(RoutinesTest, OlderBuildShowsAShortTitleInItsOwnLayout) {
  std::vector<std::uint8_t> area = records::initialCommonArea(records::kCommonAreaGravil);
  const auto& CG = records::kCommonAreaGravil;
  records::setText(area, CG.InstallationType, "GRAVIL");
  records::setText(area, CG.VersionText, "030016");
  records::setText(area, CG.SelectedEntryText, "Eintrag");
  std::int32_t rc = 0;
  ScreenRoutines s(area, records::kGravilLayouts, rc);
  s.InitDialogControl();
  s.InitDialogData();
  s.setMessageLine(u8"Text");
  s.ShowMenu();
  records::Bytes d = s.data();
  EXPECT_EQ(d.size(), 48868u);
  EXPECT_EQ(std::string(records::text(d, {2951, 20})), "GRAVIL 000 - 030    ");
  EXPECT_EQ(std::string(records::text(d, {2974, 11})), "PX01 - 013 ");
  EXPECT_EQ(std::string(records::text(d, {2985, 5})), "PX01 ");
  EXPECT_EQ(std::string(records::text(d, {3047, 4})), "Text");
  EXPECT_EQ(std::string(records::text(d, {2911, 7})), "Eintrag");
}

// Each routine runs twice: first with a blank message, to see a blank BoxText, then with a
// message, to see MessageText blank after the box.
TEST_F(RoutinesTest, BoxRoutinesRunTheirProcedureAndLeaveTheMessageBlank) {
  auto& s = *screen_;
  s.InitDialogControl();
  s.InitDialogData();
  struct Case {
    void (ScreenRoutines::*routine)();
    const char* procedure;
  };
  const Case cases[] = {{&ScreenRoutines::BoxQuestion, "BOX-FRAGE"},
                        {&ScreenRoutines::BoxErrorOk, "BOX-FEHLER-OK"},
                        {&ScreenRoutines::BoxErrorRc, "BOX-FEHLER-RC"},
                        {&ScreenRoutines::BoxInformation, "BOX-INFO"},
                        {&ScreenRoutines::BoxWarning, "BOX-WARNUNG"},
                        {&ScreenRoutines::ReportError, "BOX-FEHLER-OK"}};
  for (const Case& c : cases) {
    (s.*c.routine)();
    EXPECT_EQ(g_fake.procedures.back(), c.procedure);
    EXPECT_EQ(dataText(L.BoxText), std::string(100, ' ')) << "a blank message gives a blank box text";
    s.setMessageLine(u8"Nachricht");
    (s.*c.routine)();
    EXPECT_TRUE(records::equals(s.message(), {0, 82}, "")) << c.procedure;
  }
}

// QuitScreenset must ignore the error 7 that the call reports, store rc 3, and leave the procedure
// name and BoxText as they were set.
TEST_F(RoutinesTest, QuitScreensetExaminesNothing) {
  auto& s = *screen_;
  s.InitDialogControl();
  s.InitDialogData();
  s.setProcedure("LIEGT-NOCH");
  records::setText(s.data(), L.BoxText, "bleibt");
  g_fake.error = 7;
  g_fake.rc = 3;
  s.QuitScreenset();
  EXPECT_EQ(g_fake.commands.back(), 'Q');
  EXPECT_EQ(rc_, 3);
  EXPECT_EQ(controlText(DialogControlLayout::DialogProcedure).substr(0, 10), "LIEGT-NOCH");
  EXPECT_EQ(dataText(L.BoxText).substr(0, 6), "bleibt");
}

// EXPECT_EXIT runs the box in a child process. The error number and details are expected on the
// console as four digits each, 300 as "0300", and the exit code is the run time's 9.
TEST_F(RoutinesTest, ScreenFailureIsReportedOnTheConsoleAndStopsWithTheRunTimesValue) {
  auto& s = *screen_;
  s.InitDialogControl();
  s.InitDialogData();
  g_fake.error = 5;
  g_fake.detail1 = 7;
  g_fake.detail2 = 300;
  g_fake.rc = 9;
  EXPECT_EXIT(
      {
        std::istringstream nothing;  // the end of input counts as the character
        platform::runtime::setConsoleStreams(&nothing, nullptr);
        s.BoxInformation();
      },
      ::testing::ExitedWithCode(9), "Fehlernr. : 0005\nDetails 1 : 0007\nDetails 2 : 0300\n$");
}

// Counts calls to the registered U000 and keeps its first parameter, so the test can check that
// the CommonArea buffer itself was passed; 4 becomes the return code.
int g_helpCalls = 0;
std::uint8_t* g_helpParam = nullptr;
int fakeHelp(int count, std::uint8_t** params) {
  ++g_helpCalls;
  g_helpParam = count > 0 ? params[0] : nullptr;
  return 4;
}

TEST_F(RoutinesTest, CallHelpHandsOverCommonAreaAndUnloadsTheHelpProgram) {
  // Registered with an empty unload callback; the service log is cleared so that only this test's
  // CALL and UNLOAD are compared, in that order.
  platform::runtime::registerLinkedProgram("U000", fakeHelp, [] {});
  platform::runtime::clearServiceLog();
  screen_->CallHelp();
  EXPECT_EQ(g_helpCalls, 1);
  EXPECT_EQ(g_helpParam, common_.data());
  EXPECT_EQ(rc_, 4);
  EXPECT_FALSE(platform::runtime::isLoaded("U000"));
  EXPECT_EQ(platform::runtime::serviceLog(), (std::vector<std::string>{"CALL U000", "UNLOAD U000"}));
}

}  // namespace
