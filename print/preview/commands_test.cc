// The preview commands, the page and print dialogs and the routes of job files, against the
// scripted fake engine.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "print/engine/preview_ids.h"
#include "print/preview/pagenr.h"
#include "print/preview/prevdoc.h"
#include "print/preview/selprint.h"
#include "print/preview/test_support.h"

namespace print::preview::testing {
namespace {

namespace engine = print::engine;
using ::testing::ElementsAre;

std::vector<std::string> helpCalls;

// A started host with one preview window whose engine handle is 7.
class CommandTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The ready message is answered with 7 and not logged. Every other hook call is logged and
    // answered with hookAnswer.
    fake::engine().on("PreviewDlgHook", [this](fake::Call& c) -> std::uint64_t {
      if (c.args[1] == engine::kMsgPreviewReady) return 7;
      hookLog.push_back(c.text());
      return hookAnswer;
    });
    // The second field marks a printer that the print dialog lists in brackets, as "[Fax]" in
    // PrintFlowSeedsPrinterAndPrintsInEachMode shows.
    fake::engine().printers() = {{"Laser", false}, {"Fax", true}};
    ASSERT_TRUE(start());
    frame = openPreview("Liste");
    view = viewOf(frame);
    ASSERT_NE(view, nullptr);
    // The hook answers this with 7. That is why 7 is the preview handle in every engine call the
    // tests expect.
    view->SendMessage(engine::kMsgPreviewReady);
    // The view's window handle as text, the first argument of hook() lines and of many engine
    // calls.
    v = std::to_string(view->m_hWnd);
    // The preview control inside the view. Its invalidation and the messages it receives are
    // checked below.
    control = GetDlgItem(view->m_hWnd, engine::kPreviewControlId);
    fake::engine().clearLog();
    hookLog.clear();
  }
  // The engine calls after the enabling queries.
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const auto& line : fake::engine().lines())
      if (line.rfind("KZCommandDisabled", 0) != 0 && line.rfind("PreviewDlgHook(" + std::to_string(frame->m_hWnd), 0) != 0)
        out.push_back(line);
    return out;
  }
  // Builds the text of a hook call on the view as the fake logs it, e.g. hook(WM_COMMAND, "1114",
  // "0") gives "PreviewDlgHook(<v>, <WM_COMMAND as number>, 1114, 0)".
  std::string hook(UINT msg, const std::string& w, const std::string& l) const {
    return "PreviewDlgHook(" + v + ", " + std::to_string(msg) + ", " + w + ", " + l + ")";
  }

  CPrevFram* frame = nullptr;
  CPrevView* view = nullptr;
  std::string v;
  HWND control = 0;
  std::vector<std::string> hookLog;
  // Returned for every hook call except the ready message. Tests set it to 0 to make a save fail.
  std::uint64_t hookAnswer = 1;
};

// --- every command: its action and the id it asks the engine about ---------------------------

TEST_F(CommandTest, EveryCommandReachesEngineAndAsksForItsEnabling) {
  // Reports page 4 of 9 (low word current page, high word maximum). So both page rows expect "4":
  // the page dialog shows the current page and OK sends it unchanged.
  view->SendMessage(WM_COMMAND, engine::kCmdPageReport, MAKELPARAM(4, 9));
  SetHelpHook([](const std::string& file, UINT cmd, DWORD) { helpCalls.push_back(file + " " + std::to_string(cmd)); });
  helpCalls.clear();
  std::string c = std::to_string(control);
  std::string title = view->GetWindowText();
  struct Row {
    UINT id;
    UINT asks;  // 0: always enabled
    std::vector<std::string> calls;
  };
  // The caption as the job dialog calls log it, quotes included.
  const std::string caption = "\"Druckauftrag auswählen\"";
  // kCmdRedraw and kCmdHelp call the engine for nothing. Redraw is checked through the control's
  // invalid area, help through helpCalls.
  const std::vector<Row> rows = {
      {kCmdGotoPageDialog, 0, {hook(WM_COMMAND, "1177", "4")}},
      {kCmdGotoPage, kCmdGotoPage, {hook(WM_COMMAND, "1177", "4")}},
      {kCmdZoomIn, kCmdZoomIn, {"KZZoomCommand1112(7, 0, " + c + ", 0)"}},
      {kCmdZoomOut, kCmdZoomOut, {"KZZoomCommand1113(7, 0, " + c + ", 0)"}},
      {kCmdNextPage, kCmdNextPage, {hook(WM_COMMAND, "1114", "0")}},
      {kCmdPreviousPage, kCmdPreviousPage, {hook(WM_COMMAND, "1115", "0")}},
      {kCmdFirstPage, kCmdFirstPage, {hook(WM_COMMAND, "1147", "0")}},
      {kCmdLastPage, kCmdLastPage, {hook(WM_COMMAND, "1148", "0")}},
      {kCmdFitPage, 0, {hook(WM_COMMAND, "1813", "0")}},
      {kCmdPrintCurrent, kCmdPrintCurrent, {hook(WM_COMMAND, "1116", "\"\"")}},
      {kCmdPrintAll, kCmdPrintAll, {hook(WM_COMMAND, "1117", "\"\"")}},
      {kCmdRedraw, kCmdRedraw, {}},
      {kCmdReloadJob, kCmdReloadJob, {"KZPreviewCommand1360(7, " + v + ", 0, 0)"}},
      {kCmdCommandDialog, kCmdCommandDialog, {"KZCommandDialog(" + v + ", &, 0)"}},
      {kCmdPrint, kCmdPrint, {"KZModalScope(1, 1, 0, 0)", "KZModalScope(1, 0, 0, 0)"}},
      {kCmdSaveJob, kCmdSaveJob, {"KZSaveJobDialog(\"" + title + "\", " + caption + ", &, 0, &)"}},
      {kCmdOpenJob, kCmdOpenJob, {"KZOpenJobDialog(\"" + title + "\", " + caption + ", &, 0, &)"}},
      {kCmdViewMode1, kCmdViewMode2, {"KZViewMode(" + v + ", 7, 6, 1, 0, 0)"}},
      {kCmdViewMode2, kCmdViewMode2, {"KZViewMode(" + v + ", 7, 6, 2, 0, 0)"}},
      {ID_APP_ABOUT, kQueryAbout, {"KZAboutDialog(" + std::to_string(main()->m_hWnd) + ", \"Kessbor Druckvorschau\", \"Copyright Kessbor. Alle Rechte vorbehalten.\", 0, 0, 118, 0, 0)"}},
      {kCmdHelp, kQueryHelp, {}},
  };
  // Checks the parameter block given to KZCommandDialog. Its first 16-bit field must read 30 and
  // the 32-bit field at byte 14 must hold preview handle 7.
  fake::engine().on("KZCommandDialog", [](fake::Call& call) {
    const std::uint8_t* block = call.ptr<std::uint8_t>(1);
    EXPECT_EQ(engine::readU16(block), 30);
    EXPECT_EQ(engine::readU32(block + 14), 7u);
    return 0u;
  });
  // Each row is checked twice: first the action with the command enabled, then the query that
  // decides its enabling.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // Both goto rows open the page dialog. The script answers it with OK so the loop does not
    // block; other rows leave the answer unused.
    DialogScript script;
    script.answer(kPageDialogId, [](CDialog& d) { user::click(d, IDOK); });
    // Enabled: the command goes to the engine, as a menu or the toolbar sends it.
    fake::engine().clearLog();
    CWnd* ctl = CWnd::FromHandle(control);
    ctl->ValidateRect();
    main()->SendCommand(row.id);
    std::vector<std::string> got = actions();
    // The print row fills its dialog's printer list from the engine. Those enumeration calls are
    // dropped, leaving the pair of scope calls the row expects.
    if (row.id == kCmdPrint) std::erase_if(got, [](const std::string& s) { return s.rfind("KZEnumPrinters", 0) == 0; });
    // These calls are removed so that only the command's own actions are compared with row.calls.
    std::erase_if(got, [&](const std::string& s) { return s.rfind("KZViewMode(" + v + ", 7, 5,", 0) == 0; });  // check marks
    EXPECT_EQ(got, row.calls);
    if (row.id == kCmdRedraw || row.id == kCmdCommandDialog) {
      EXPECT_TRUE(ctl->isInvalid());
    }

    // The enabling: asked of the engine with the view, the preview handle and the right id.
    fake::engine().clearLog();
    // While every query answers "disabled", an asked command reads as disabled and an unasked one
    // stays enabled. That is how the two kinds are told apart. The script is reset right after so
    // later rows run enabled.
    fake::engine().script("KZCommandDisabled", 1);
    auto [enabled, check] = menuState(main(), row.id);
    fake::engine().script("KZCommandDisabled", 0);
    auto asked = fake::engine().calls("KZCommandDisabled");
    if (row.asks == 0) {
      EXPECT_TRUE(enabled);
      EXPECT_TRUE(asked.empty());
    } else {
      EXPECT_FALSE(enabled);
      ASSERT_FALSE(asked.empty());
      EXPECT_EQ(asked[0].text(), "KZCommandDisabled(" + v + ", 7, " + std::to_string(row.asks) + ", &, 0)");
      EXPECT_EQ(asked[0].args[3], reinterpret_cast<std::uintptr_t>(app_->m_options.data()));
    }
    (void)check;
  }
  // Only kCmdHelp reached the help hook, with command 11. ID_APP_ABOUT went to KZAboutDialog
  // instead.
  EXPECT_THAT(helpCalls, ElementsAre(app_->m_pszHelpFilePath + " 11"));
  SetHelpHook(nullptr);

  // A disabled command does not reach the engine.
  fake::engine().script("KZCommandDisabled", 1);
  fake::engine().clearLog();
  main()->SendCommand(kCmdNextPage);
  EXPECT_TRUE(actions().empty());
  fake::engine().script("KZCommandDisabled", 0);

  // Close: asks 1683, then the class library closes the window.
  fake::engine().script("KZCommandDisabled", 1);
  EXPECT_FALSE(menuState(main(), ID_FILE_CLOSE).first);
  EXPECT_EQ(fake::engine().calls("KZCommandDisabled").back().args[2], 1683u);
  fake::engine().script("KZCommandDisabled", 0);
  // The handle is kept because the frame object goes away with the window. FlushDeferredDeletes
  // runs the pending deletion, so IsWindow shows whether the frame really closed.
  HWND f = frame->m_hWnd;
  main()->SendCommand(ID_FILE_CLOSE);
  FlushDeferredDeletes();
  EXPECT_FALSE(IsWindow(f));
}

// The mode query (third argument 5) answers 2, and only id kCmdViewMode2 is disabled. Both items
// ask that id, so both read disabled; only mode 2 carries the check.
TEST_F(CommandTest, ViewModeCheckMarksFollowEngine) {
  fake::engine().on("KZViewMode", [](fake::Call& c) -> std::uint64_t { return c.args[2] == 5 ? 2 : 0; });
  fake::engine().on("KZCommandDisabled", [](fake::Call& c) -> std::uint64_t { return c.args[2] == kCmdViewMode2; });
  auto m1 = menuState(main(), kCmdViewMode1);
  auto m2 = menuState(main(), kCmdViewMode2);
  EXPECT_EQ(m1, std::make_pair(false, 0));
  EXPECT_EQ(m2, std::make_pair(false, 1));
  EXPECT_EQ(fake::engine().calls("KZViewMode").back().text(), "KZViewMode(" + v + ", 7, 5, 2, 0, 0)");
}

// The view reports ID_APP_EXIT as handled, yet its window stays open.
TEST_F(CommandTest, ExitCommandRoutedToViewDoesNothing) {
  EXPECT_TRUE(view->OnCmdMsg(ID_APP_EXIT, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(IsWindow(view->m_hWnd));
}

// --- printing --------------------------------------------------------------------------------

TEST_F(CommandTest, PrintFlowSeedsPrinterAndPrintsInEachMode) {
  // The control reports "Laser", so the dialog preselects it. The script then picks "[Fax]" and
  // the current page; brackets are stripped and "Fax" is remembered and sent with hook 1116
  // between the two scope calls.
  fake::engine().controlPrinter() = "Laser";
  DialogScript script;
  std::string listed, preselected;
  script.answer(kPrintDialogId, [&](CDialog& d) {
    auto* combo = dynamic_cast<CComboBox*>(d.GetDlgItem(kPrinterComboId));
    for (const auto& s : combo->items()) listed += s + "|";
    preselected = combo->GetLBText(combo->GetCurSel());
    user::selectCombo(d, kPrinterComboId, 1);  // [Fax]
    user::click(d, kRadioCurrentPage);
    user::click(d, IDOK);
  });
  main()->SendCommand(kCmdPrint);
  EXPECT_EQ(listed, "Laser|[Fax]|");
  EXPECT_EQ(preselected, "Laser");
  EXPECT_EQ(view->m_strLastPrinter, "Fax");
  std::vector<std::string> got = actions();
  std::erase_if(got, [](const std::string& s) { return s.rfind("KZEnumPrinters", 0) == 0; });
  EXPECT_THAT(got, ElementsAre("KZModalScope(1, 1, 0, 0)", hook(WM_COMMAND, "1116", "\"Fax\""),
                               "KZModalScope(1, 0, 0, 0)"));
  // The printing flag is down again once the flow ends.
  EXPECT_FALSE(view->m_bPrinting);

  // Later commands print on that printer without a dialog.
  hookLog.clear();
  // Uses the remembered "Fax" without opening a dialog.
  main()->SendCommand(kCmdPrintAll);
  EXPECT_THAT(hookLog, ElementsAre(hook(WM_COMMAND, "1117", "\"Fax\"")));

  // Mode 0 prints all pages (1117), mode 2 the range through 0x41B, without the guard.
  fake::engine().script("KZCheckPageRange", 1);
  script.answer(kPrintDialogId, [](CDialog& d) { user::click(d, IDOK); });
  script.answer(kPrintDialogId, [](CDialog& d) {
    user::click(d, kRadioPageRange);
    user::typeText(d, kPagesEditId, "2-4");
    user::click(d, IDOK);
  });
  hookLog.clear();
  main()->SendCommand(kCmdPrint);
  // The flag is raised only for the second run. The expected range hook shows that this run still
  // prints.
  view->m_bPrinting = TRUE;
  main()->SendCommand(kCmdPrint);
  view->m_bPrinting = FALSE;
  // "Fax" is listed as [Fax] only, so nothing is preselected and OK prints on the engine's printer;
  // the next dialog asks the preview control again and preselects its printer.
  EXPECT_THAT(hookLog, ElementsAre(hook(WM_COMMAND, "1117", "\"\""), hook(engine::kHookPrintRange, "\"2-4\"", "\"Laser\"")));
  // Both queued dialog answers were consumed.
  EXPECT_TRUE(script.allAnswersUsed());
}

// A cancelled dialog still closes the scope (second call with 0), prints nothing and keeps the
// control's printer "Laser". The control's message log shows a 1057 message for it.
TEST_F(CommandTest, CancelledPrintDialogClosesScopeAndKeepsSeededPrinter) {
  fake::engine().controlPrinter() = "Laser";
  DialogScript script;
  script.answer(kPrintDialogId, [](CDialog& d) { user::click(d, IDCANCEL); });
  main()->SendCommand(kCmdPrint);
  EXPECT_EQ(fake::engine().calls("KZModalScope").size(), 2u);
  EXPECT_EQ(fake::engine().calls("KZModalScope")[1].text(), "KZModalScope(1, 0, 0, 0)");
  EXPECT_TRUE(hookLog.empty());
  EXPECT_EQ(view->m_strLastPrinter, "Laser");
  auto msgs = fake::engine().controlMessages();
  EXPECT_NE(std::find_if(msgs.begin(), msgs.end(),
                         [&](const std::string& m) { return m.rfind(std::to_string(control) + " 1057 ", 0) == 0; }),
            msgs.end());
}

TEST_F(CommandTest, PrinterNamesHeldWholeAndBracketsStrippedOnlyWhenClosed) {
  std::string longName(199, 'P');
  fake::engine().printers() = {{longName, true}, {"[Entwurf", false}, {"Büro]", false}};
  DialogScript script;
  for (int pick : {0, 1, 2})
    script.answer(kPrintDialogId, [pick](CDialog& d) {
      user::selectCombo(d, kPrinterComboId, pick);
      user::click(d, kRadioAllPages);
      user::click(d, IDOK);
    });
  std::vector<std::string> printers;
  for (int i = 0; i < 3; ++i) {
    main()->SendCommand(kCmdPrint);
    printers.push_back(view->m_strLastPrinter);
  }
  EXPECT_EQ(printers, (std::vector<std::string>{longName, "[Entwurf", "Büro]"}));
  EXPECT_EQ(StripPrinterBrackets("[]"), "");
  EXPECT_EQ(StripPrinterBrackets("["), "[");
}

// On the first kCmdPrintCurrent, the hook sends kCmdPrintAll from inside the print. The raised
// m_bPrinting flag drops that nested request, so one line is logged. Afterwards the flag is down
// and a new kCmdPrintAll goes through (two lines).
TEST_F(CommandTest, PrintGuardDropsNestedRequestAndIsReleased) {
  int nested = 0;
  fake::engine().on("PreviewDlgHook", [&](fake::Call& c) -> std::uint64_t {
    hookLog.push_back(c.text());
    if (c.args[1] == WM_COMMAND && c.args[2] == kCmdPrintCurrent && nested++ == 0) main()->SendCommand(kCmdPrintAll);
    return 1;
  });
  main()->SendCommand(kCmdPrintCurrent);
  EXPECT_THAT(hookLog, ElementsAre(hook(WM_COMMAND, "1116", "\"\"")));
  EXPECT_FALSE(view->m_bPrinting);
  main()->SendCommand(kCmdPrintAll);
  EXPECT_EQ(hookLog.size(), 2u);
}

// --- the print dialog by itself ------------------------------------------------------------------

struct PrintDialogRun {
  std::vector<std::string> items;
  int selected = -1;
  bool okEnabled = true;
  INT_PTR result = 0;
};

// Cases: the name match ignores case ("LASER" picks 0), a bracketed printer is not found by its
// bare name, and an empty list or empty preset leaves nothing selected.
TEST_F(CommandTest, PrintDialogPreselection) {
  struct Case {
    std::vector<fake::Printer> printers;
    std::string preset;
    int selected;
  };
  for (const Case& k : {Case{{{"Laser", false}, {"Laser 2", false}}, "Laser", 1},
                        Case{{{"Laser", false}, {"Fax", true}}, "fax", -1},
                        Case{{{"Laser", false}, {"Fax", true}}, "LASER", 0}, Case{{}, "Laser", -1},
                        Case{{{"Laser", false}}, "", -1}}) {
    SCOPED_TRACE(k.preset);
    fake::engine().printers() = k.printers;
    DialogScript script;
    // -2 tells "answer never ran" apart from -1, no selection.
    int selected = -2;
    std::size_t count = 0;
    script.answer(kPrintDialogId, [&](CDialog& d) {
      auto* combo = dynamic_cast<CComboBox*>(d.GetDlgItem(kPrinterComboId));
      selected = combo->GetCurSel();
      count = combo->items().size();
      // The dialog opens with the page field disabled, as no range mode is chosen yet.
      EXPECT_FALSE(d.GetDlgItem(kPagesEditId)->IsWindowEnabled());
      user::click(d, IDCANCEL);
    });
    CSelPrintDlg dlg;
    dlg.m_strPrinter = k.preset;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(selected, k.selected);
    EXPECT_EQ(count, k.printers.size());
  }
}

TEST_F(CommandTest, PrintDialogPageRange) {
  // Only "2-4" passes. 0x10000 has a zero low word, so it reads as invalid.
  fake::engine().on("KZCheckPageRange", [](fake::Call& c) -> std::uint64_t {
    return std::strcmp(c.ptr<const char>(0), "2-4") == 0 ? 1 : 0x10000;  // only the low word counts
  });
  DialogScript script;
  // Each flag starts at the opposite of its expected value, so an answer that never ran fails the
  // test.
  bool stayedOpen = false, okAfterFix = true, okAfterRadio = false, cursorInField = false;
  script.answer(kPrintDialogId, [&](CDialog& d) {
    user::click(d, kRadioPageRange);
    cursorInField = CWnd::GetFocus() == d.GetDlgItem(kPagesEditId);  // what is typed next lands there
    user::typeText(d, kPagesEditId, "x");
    user::pressEnterInDialog(d);  // OK with an invalid range: disabled, the dialog stays
    stayedOpen = !d.ended() && !d.GetDlgItem(IDOK)->IsWindowEnabled();
    user::typeText(d, kPagesEditId, "2-4");
    user::focus(d, kPrinterComboId);  // leaving the field with a valid range
    okAfterFix = d.GetDlgItem(IDOK)->IsWindowEnabled();
    user::click(d, kRadioPageRange);
    okAfterRadio = d.GetDlgItem(IDOK)->IsWindowEnabled();
    user::click(d, IDOK);
  });
  CSelPrintDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(cursorInField);
  EXPECT_TRUE(stayedOpen);
  EXPECT_FALSE(okAfterFix);
  EXPECT_TRUE(okAfterRadio);
  EXPECT_EQ(dlg.m_nMode, 2);
  EXPECT_EQ(dlg.m_strPages, "2-4");
  // The printer stays empty: nothing was preset, so nothing was preselected.
  EXPECT_EQ(dlg.m_strPrinter, "");
  bool shown = false;
  for (const auto& e : script.log())
    shown |= e.kind == DialogLogEntry::MessageBox && e.text.find("Seitenbereich ist ungültig") != std::string::npos;
  EXPECT_TRUE(shown);

  // Mode 1 with an invalid text left in the field: OK ends without testing the range.
  script.answer(kPrintDialogId, [](CDialog& d) {
    user::click(d, kRadioPageRange);
    user::typeText(d, kPagesEditId, "x");
    user::pressEnterInDialog(d);
    user::click(d, kRadioCurrentPage);
    user::click(d, IDOK);
  });
  CSelPrintDlg second;
  fake::engine().clearLog();
  EXPECT_EQ(second.DoModal(), IDOK);
  EXPECT_EQ(second.m_nMode, 1);
  EXPECT_EQ(fake::engine().calls("KZCheckPageRange").size(), 2u);  // Enter and leaving the field

  // Leaving an invalid range for Abbrechen shows no box (it would catch the click) but the hint,
  // and Abbrechen closes the dialog.
  std::string hint;
  // The script's log length before and after moving focus to Abbrechen shows whether a box came
  // up.
  std::size_t boxesBefore = 0, boxesAfter = 0;
  script.answer(kPrintDialogId, [&](CDialog& d) {
    user::click(d, kRadioPageRange);
    user::typeText(d, kPagesEditId, "9-");
    boxesBefore = script.log().size();
    user::focus(d, IDCANCEL);
    boxesAfter = script.log().size();
    hint = d.GetDlgItemText(kRangeHintId);
    user::click(d, IDCANCEL);
  });
  CSelPrintDlg third;
  EXPECT_EQ(third.DoModal(), IDCANCEL);
  EXPECT_EQ(boxesAfter, boxesBefore);
  EXPECT_NE(hint.find("Seitenbereich ist ungültig"), std::string::npos) << hint;
}

// --- the page dialog -----------------------------------------------------------------------------

TEST_F(CommandTest, PageDialogCases) {
  struct Case {
    std::string text;
    WORD max;
    WORD page;
  };
  // Page 2 is reported first, so the field shows "2". Text above the maximum clamps to it; leading
  // digits count ("3x" gives 3); "-1", "0", "" and "abc" give 1; an overlong number clamps to 7.
  // 70000 − 65536 = 4464, so "70000" of 9000 giving 9000, not 4464, shows the value is not cut to
  // 16 bits.
  for (const Case& k : {Case{"7", 5, 5}, Case{"3x", 5, 3}, Case{" 4", 5, 4}, Case{"-1", 5, 1}, Case{"70000", 5, 5},
                        Case{"70000", 9000, 9000}, Case{"4464", 9000, 4464}, Case{"0", 5, 1}, Case{"", 5, 1},
                        Case{"abc", 5, 1}, Case{"99999999999999999999", 7, 7}, Case{"+2", 5, 2}}) {
    SCOPED_TRACE(k.text);
    view->SendMessage(WM_COMMAND, engine::kCmdPageReport, MAKELPARAM(2, k.max));
    DialogScript script;
    std::string shown;
    script.answer(kPageDialogId, [&](CDialog& d) {
      shown = d.GetDlgItemText(kPageEditId);
      user::typeText(d, kPageEditId, k.text);
      user::click(d, IDOK);
    });
    hookLog.clear();
    main()->SendCommand(kCmdGotoPageDialog);
    EXPECT_EQ(shown, "2");
    EXPECT_THAT(hookLog, ElementsAre(hook(WM_COMMAND, "1177", std::to_string(k.page))));
  }
  // Cancel through kCmdGotoPage sends no page to the engine.
  DialogScript script;
  script.answer(kPageDialogId, [](CDialog& d) {
    user::typeText(d, kPageEditId, "3");
    user::click(d, IDCANCEL);
  });
  hookLog.clear();
  main()->SendCommand(kCmdGotoPage);
  EXPECT_TRUE(hookLog.empty());
}

// --- job files -----------------------------------------------------------------------------------

TEST_F(CommandTest, OpenThroughClassLibraryAndRecentFile) {
  // Opening through the file dialog loads the file through the engine. The handle passed as second
  // argument is no longer a window afterwards, no new child stays open, and the recent list stays
  // empty.
  DialogScript script;
  script.answerFileDialog("/daten/a.kzf");
  fake::engine().clearLog();
  main()->SendCommand(ID_FILE_OPEN);
  auto loads = fake::engine().calls("KZLoadJobFile");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].shown[0], "\"/daten/a.kzf\"");
  EXPECT_FALSE(IsWindow(static_cast<HWND>(loads[0].args[1])));
  EXPECT_EQ(main()->children().size(), 1u);  // only the window opened before
  EXPECT_EQ(app_->recentFiles()->count(), 0);
}

// A successful save-as reaches the engine with the path, then takes the path and enters it in the
// recent list.
TEST_F(CommandTest, SaveAsReportsWhatEngineReports) {
  DialogScript script;
  script.answerFileDialog("/daten/b.kzf");
  main()->SendCommand(ID_FILE_SAVE_AS);
  EXPECT_THAT(hookLog, ElementsAre(hook(engine::kHookSaveJob, "0", "\"/daten/b.kzf\"")));
  CDocument* doc = frame->GetActiveDocument();
  EXPECT_EQ(doc->GetPathName(), "/daten/b.kzf");
  ASSERT_EQ(app_->recentFiles()->count(), 1);
  EXPECT_EQ((*app_->recentFiles())[0], "/daten/b.kzf");

  // A later Save goes to the same path; a failed one keeps title, path and recent files and
  // leaves telling the user to the engine (one box, not two).
  hookAnswer = 0;
  hookLog.clear();
  script.answerFileDialog("/daten/c.kzf");
  std::string title = doc->GetTitle();
  main()->SendCommand(ID_FILE_SAVE_AS);
  EXPECT_THAT(hookLog, ElementsAre(hook(engine::kHookSaveJob, "0", "\"/daten/c.kzf\"")));
  EXPECT_EQ(doc->GetPathName(), "/daten/b.kzf");
  EXPECT_EQ(doc->GetTitle(), title);
  EXPECT_EQ(app_->recentFiles()->count(), 1);
  for (const auto& e : script.log()) EXPECT_NE(e.kind, DialogLogEntry::MessageBox) << e.text;
  hookAnswer = 1;
  hookLog.clear();
  // A plain Save reuses the path kept from the successful save-as.
  main()->SendCommand(ID_FILE_SAVE);
  EXPECT_THAT(hookLog, ElementsAre(hook(engine::kHookSaveJob, "0", "\"/daten/b.kzf\"")));
}

TEST_F(CommandTest, RecentFilesCappedAtFourListedInBothDateiMenusAndOpenedThroughEngine) {
  std::string folder = TempFolder("recent");
  auto job = [&](int i) { return folder + "/job" + std::to_string(i) + ".kzf"; };
  DialogScript script;
  // Five saves through the file dialog. The list keeps the newest four, newest first, so job1
  // drops out.
  for (int i = 1; i <= 5; ++i) {
    std::ofstream(job(i)) << "KZF 1\n";
    script.answerFileDialog(job(i));
    main()->SendCommand(ID_FILE_SAVE_AS);
  }
  std::vector<std::string> want = {job(5), job(4), job(3), job(2)};
  EXPECT_EQ(app_->recentFiles()->files(), want);
  // The app is stopped and a fresh one started. fake::reset clears the fake engine, so its
  // resource library is set again first, and the list survives the restart.
  stop();

  fake::reset();
  fake::engine().resourceLibrary() = ResourceLibrary();
  app_ = std::make_unique<CPrevApp>();
  ASSERT_TRUE(start());
  EXPECT_EQ(app_->recentFiles()->files(), want);

  // The Datei menu of the main window lists them, and so does a preview window's.
  auto listed = [&] {
    user::openMenu(*main(), 0);
    CMenu* datei = main()->GetMenu() ? main()->GetMenu()->GetSubMenu(0) : nullptr;
    std::vector<std::string> items;
    for (int i = 0; datei && i < datei->GetMenuItemCount(); ++i) {
      UINT id = datei->GetMenuItemID(i);
      if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 16)
        items.push_back(datei->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION));
    }
    return items;
  };
  std::vector<std::string> shown = {"&1 " + job(5), "&2 " + job(4), "&3 " + job(3), "&4 " + job(2)};
  EXPECT_EQ(listed(), shown);
  openPreview("Liste");  // the menu bar is now the preview windows'
  EXPECT_EQ(listed(), shown);

  // Choosing one opens it through the engine and keeps the list; a vanished file leaves it.
  main()->SendCommand(ID_FILE_MRU_FILE1 + 1);
  auto loads = fake::engine().calls("KZLoadJobFile");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].shown[0], "\"" + job(4) + "\"");
  EXPECT_EQ(app_->recentFiles()->files(), want);
  std::filesystem::remove(job(3));
  // The deleted job3 still reaches the engine (load count 2) and is then dropped from the list.
  main()->SendCommand(ID_FILE_MRU_FILE1 + 2);
  EXPECT_EQ(fake::engine().calls("KZLoadJobFile").size(), 2u);
  EXPECT_EQ(app_->recentFiles()->files(), (std::vector<std::string>{job(5), job(4), job(2)}));
  std::filesystem::remove_all(folder);
}

TEST_F(CommandTest, EngineJobDialogs) {
  std::string ext;
  std::uint32_t owner = 0;
  fake::engine().on("KZSaveJobDialog", [&](fake::Call& c) -> std::uint64_t {
    const char* e = nullptr;
    EXPECT_TRUE(engine::JobDialogParams::read(c.ptr<std::uint8_t>(4), &owner, &e));
    ext = e ? e : "(none)";
    c.setText(2, "/daten/neu.kzf");
    return 0x10001;
  });
  main()->SendCommand(kCmdSaveJob);
  EXPECT_EQ(ext, ".kzf");
  EXPECT_EQ(owner, view->m_hWnd);
  EXPECT_THAT(hookLog, ElementsAre(hook(engine::kHookSaveJob, "0", "\"/daten/neu.kzf\"")));

  fake::engine().on("KZOpenJobDialog", [&](fake::Call& c) -> std::uint64_t {
    // e starts non-null so "(none)" proves that read() set it to null: the open dialog passes no
    // extension.
    const char* e = reinterpret_cast<const char*>(1);
    EXPECT_TRUE(engine::JobDialogParams::read(c.ptr<std::uint8_t>(4), &owner, &e));
    ext = e ? e : "(none)";
    c.setText(2, "/daten/alt.kzf");
    return 1;
  });
  main()->SendCommand(kCmdOpenJob);
  EXPECT_EQ(ext, "(none)");
  EXPECT_EQ(fake::engine().calls("KZLoadJobFile").back().text(), "KZLoadJobFile(\"/daten/alt.kzf\", " + v + ", 0)");

  // A path that fills the whole buffer is refused, not cut.
  fake::engine().on("KZOpenJobDialog", [](fake::Call& c) -> std::uint64_t {
    // The buffer is filled with no terminating zero, so the path reaches the end of the buffer. It
    // is refused with one message box and no load.
    std::memset(c.ptr<char>(2), 'x', engine::kJobPathBufferSize);
    return 1;
  });
  fake::engine().clearLog();
  DialogScript script;
  main()->SendCommand(kCmdOpenJob);
  EXPECT_TRUE(fake::engine().calls("KZLoadJobFile").empty());
  ASSERT_EQ(script.log().size(), 1u);
  EXPECT_NE(script.log()[0].text.find("länger als 255 Zeichen"), std::string::npos);

  // Cancelled dialogs do nothing; a failed save is left to the engine to report.
  fake::engine().on("KZSaveJobDialog", [](fake::Call&) -> std::uint64_t { return 0x10000; });
  hookLog.clear();
  main()->SendCommand(kCmdSaveJob);
  EXPECT_TRUE(hookLog.empty());
  fake::engine().on("KZSaveJobDialog", [](fake::Call& c) -> std::uint64_t {
    c.setText(2, "/nirgends/x.kzf");
    return 1;
  });
  // With hookAnswer 0 the save is attempted once and fails, yet the host adds nothing to the
  // script's log.
  hookAnswer = 0;
  std::size_t logged = script.log().size();
  main()->SendCommand(kCmdSaveJob);
  EXPECT_EQ(hookLog.size(), 1u);
  EXPECT_EQ(script.log().size(), logged) << "the engine, not the host, reports a failed save";
}

TEST_F(CommandTest, MainWindowOpenCommandUsesMainWindow) {
  fake::engine().on("KZOpenJobDialog", [](fake::Call& c) -> std::uint64_t {
    c.setText(2, "/daten/x.kzf");
    return 1;
  });
  // With no preview window active, 1542 is the main window's.
  frame->SendMessage(WM_COMMAND, ID_APP_EXIT, 0);
  FlushDeferredDeletes();
  main()->SendCommand(kCmdOpenJob);
  auto dialogs = fake::engine().calls("KZOpenJobDialog");
  ASSERT_EQ(dialogs.size(), 1u);
  // The open dialog takes the main window's title, and the load goes to the main window's handle.
  EXPECT_EQ(dialogs[0].shown[0], "\"" + main()->GetWindowText() + "\"");
  EXPECT_EQ(fake::engine().calls("KZLoadJobFile").back().text(),
            "KZLoadJobFile(\"/daten/x.kzf\", " + std::to_string(main()->m_hWnd) + ", 0)");
}

// ID_FILE_NEW routed through the app opens no child window.
TEST_F(CommandTest, NewDoesNothing) {
  std::size_t before = main()->children().size();
  app_->OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(main()->children().size(), before);
}

}  // namespace
}  // namespace print::preview::testing
