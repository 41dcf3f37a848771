// Dialogs and controls, answered by the dialog script as a user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/windows/afx.h"
#include "platform/windows/test_app.h"

namespace platform::windows {
namespace {

using testing::TempFolder;
using testing::WriteTestResources;

// Each test writes the test resources into its own temporary folder and loads them as the resource
// library that dialogs and controls are built from. TearDown frees the library, runs the deletions
// deferred during the test and removes the folder.
class ResourceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = TempFolder("dialog");
    module = LoadResourceLibrary(WriteTestResources(folder));
    ASSERT_NE(module, 0u) << LastResourceError();
    AfxSetResourceHandle(module);
  }
  void TearDown() override {
    FreeResourceLibrary(module);
    // Deletions deferred during the test run here, so none of them carries over into the next
    // test.
    FlushDeferredDeletes();
    std::filesystem::remove_all(folder);
  }
  std::string folder;
  HMODULE module = 0;
};

// A print dialog like the preview's: printer list, three modes, a page range checked on leaving
// the field and on OK.
class PrintDlg : public CDialog {
  WIN_DECLARE_MESSAGE_MAP()
 public:
  PrintDlg() : CDialog(161) {}
  std::vector<std::string> printers;
  std::string preset, printer, pages;
  int mode = -1;
  std::vector<std::string> events;

  // The printers are added in the order given, and `preset` selects one only when it is set. mode
  // is set by hand; the events checked below show that CheckRadioButton raises no click handler.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(1829));
    for (const auto& p : printers) combo->AddString(p);
    if (!preset.empty()) combo->SelectString(0, preset);
    CheckRadioButton(1472, 1474, 1472);
    mode = 0;
    GetDlgItem(1475)->EnableWindow(FALSE);
    return TRUE;
  }
  // In mode 2, a bad range disables OK and returns before CDialog::OnOK, so the dialog stays open.
  void OnOK() override {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(1829));
    printer = combo->GetLBText(combo->GetCurSel());
    if (mode == 2) {
      pages = GetDlgItemText(1475);
      if (!valid(pages)) {
        GetDlgItem(IDOK)->EnableWindow(FALSE);
        return;
      }
    }
    CDialog::OnOK();
  }
  // Only the characters are checked, not their order. For example, "2-4" and "4-2" pass, while
  // "zwei" and "" fail.
  static bool valid(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789-,") == std::string::npos; }
  // Only a radio click enables OK again; leaving the page field can only disable it, and the test
  // below relies on this.
  void radio(int m) {
    mode = m;
    GetDlgItem(1475)->EnableWindow(m == 2);
    GetDlgItem(IDOK)->EnableWindow(TRUE);
    events.push_back("radio" + std::to_string(m));
  }
  void OnRadio0() { radio(0); }
  void OnRadio1() { radio(1); }
  void OnRadio2() { radio(2); }
  // This runs when the page field loses the focus. It records the text each time, even when the
  // text is valid.
  void OnKillFocusPages() {
    pages = GetDlgItemText(1475);
    events.push_back("killfocus:" + pages);
    if (!valid(pages)) GetDlgItem(IDOK)->EnableWindow(FALSE);
  }
};

WIN_BEGIN_MESSAGE_MAP(PrintDlg, CDialog)
  .control(BN_CLICKED, 1472, &PrintDlg::OnRadio0)
  .control(BN_CLICKED, 1473, &PrintDlg::OnRadio1)
  .control(BN_CLICKED, 1474, &PrintDlg::OnRadio2)
  .control(EN_KILLFOCUS, 1475, &PrintDlg::OnKillFocusPages)
WIN_END_MESSAGE_MAP()

TEST_F(ResourceFixture, SelectStringSearchesAfterTheStartIndexAndWraps) {
  PrintDlg dlg;
  dlg.printers = {"Laser", "Laser 2", "[Fax]"};
  // The lower-case preset still selects "Laser 2", so the match ignores case.
  dlg.preset = "laser";
  DialogScript script;
  int selected = -2;
  script.answer(161, [&](CDialog& d) {
    selected = static_cast<CComboBox*>(d.GetDlgItem(1829))->GetCurSel();
    user::click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(selected, 1);  // the search starts after entry 0
  EXPECT_EQ(dlg.printer, "Laser 2");

  PrintDlg flagged;
  flagged.printers = {"Laser", "[Fax]"};
  flagged.preset = "Fax";  // only the bracketed entry carries it: nothing selected
  script.answer(161, [&](CDialog& d) {
    selected = static_cast<CComboBox*>(d.GetDlgItem(1829))->GetCurSel();
    user::click(d, IDCANCEL);
  });
  EXPECT_EQ(flagged.DoModal(), IDCANCEL);
  EXPECT_EQ(selected, CB_ERR);
  EXPECT_TRUE(script.problems().empty());
}

TEST_F(ResourceFixture, RadioButtonsKillFocusAndDisabledOk) {
  PrintDlg dlg;
  dlg.printers = {"Laser"};
  DialogScript script;
  // These start true so that the EXPECT_FALSE checks below fail if the callback never runs.
  bool okEnabledAfterBadRange = true, okEnabledAfterFix = true;
  bool clickedDisabledOk = true;
  script.answer(161, [&](CDialog& d) {
    auto& p = static_cast<PrintDlg&>(d);
    EXPECT_FALSE(user::typeText(d, 1475, "2-4"));  // disabled in mode 0
    user::selectCombo(d, 1829, 0);
    user::click(d, 1474);  // mode 2 enables the field
    EXPECT_EQ(p.GetCheckedRadioButton(1472, 1474), 1474);
    // Letters make valid() fail, so the next loss of focus disables OK.
    user::typeText(d, 1475, "zwei");
    user::focus(d, 1829);  // leaving the field checks the range
    okEnabledAfterBadRange = d.GetDlgItem(IDOK)->IsWindowEnabled();
    // A click on a disabled button returns false and does not close the dialog.
    clickedDisabledOk = user::click(d, IDOK);
    user::typeText(d, 1475, "2-4");
    user::focus(d, 1829);
    okEnabledAfterFix = d.GetDlgItem(IDOK)->IsWindowEnabled();  // a valid range does not enable OK
    user::click(d, 1474);  // only a radio click does
    user::click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(okEnabledAfterBadRange);
  EXPECT_FALSE(clickedDisabledOk);
  EXPECT_FALSE(okEnabledAfterFix);
  EXPECT_EQ(dlg.mode, 2);
  EXPECT_EQ(dlg.pages, "2-4");
  EXPECT_EQ(dlg.printer, "Laser");
  // No "radio0" appears, because OnInitDialog checks the first radio button without its handler
  // running.
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"radio2", "killfocus:zwei", "killfocus:2-4", "radio2"}));
}

TEST_F(ResourceFixture, UnansweredDialogsAndMissingTemplates) {
  // A template id that is not in the library fails with -1; no script is in place yet.
  CDialog missing(9999);
  EXPECT_EQ(missing.DoModal(), -1);
  DialogScript script;
  CDialog page(127);
  EXPECT_EQ(page.DoModal(), IDCANCEL);  // no answer queued: cancelled and reported
  ASSERT_EQ(script.problems().size(), 1u);
  script.answer(127, [](CDialog&) {});   // an answer that leaves the dialog open
  EXPECT_EQ(page.DoModal(), IDCANCEL);
  EXPECT_EQ(script.problems().size(), 2u);
  // A queued answer serves one message box only.
  script.answerMessageBox(IDYES);
  EXPECT_EQ(AfxMessageBox("Weiter?", MB_YESNO), IDYES);
  EXPECT_EQ(AfxMessageBox("Weiter?", MB_YESNO), IDNO);  // unanswered question: no
  EXPECT_EQ(script.log().back().text, "Weiter?");
}

class Panel : public CWnd {
  WIN_DECLARE_MESSAGE_MAP()
 public:
  std::vector<std::string> seen;
  void OnDblClk(NMHDR* n, LRESULT* r) {
    seen.push_back("dblclk:" + std::to_string(n->idFrom));
    *r = 0;
  }
  // LVN_KEYDOWN carries an NMLVKEYDOWN, which begins with the NMHDR, so the cast reads the key
  // code.
  void OnKey(NMHDR* n, LRESULT*) { seen.push_back("key:" + std::to_string(reinterpret_cast<NMLVKEYDOWN*>(n)->wVKey)); }
  void OnReturn(NMHDR*, LRESULT*) { seen.push_back("return"); }
};

WIN_BEGIN_MESSAGE_MAP(Panel, CWnd)
  .notify(NM_DBLCLK, 1269, &Panel::OnDblClk)
  .notify(LVN_KEYDOWN, 1269, &Panel::OnKey)
  .notify(NM_RETURN, 1269, &Panel::OnReturn)
WIN_END_MESSAGE_MAP()

TEST_F(ResourceFixture, ListViewWithIconsItemDataAndNotifications) {
  Panel panel;
  ASSERT_TRUE(panel.CreateEx(nullptr, "", WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr, 0));
  // The controls of dialog template 145 become the panel's children, and the list control is 1269
  // among them.
  ASSERT_TRUE(CreateDialogControls(&panel, 145));
  auto* list = dynamic_cast<CListCtrl*>(panel.GetDlgItem(1269));
  ASSERT_NE(list, nullptr);
  CImageList images;
  // The images are 32 by 32, the list starts empty and grows by 10.
  images.Create(32, 32, 0, 0, 10);
  EXPECT_EQ(images.Add(LoadIcon(2001)), 0);
  EXPECT_EQ(images.Add(LoadIcon(4711)), -1);  // no such icon
  list->SetImageList(&images, LVSIL_NORMAL);
  list->SetBkColor(GetSysColor(COLOR_BTNFACE));
  for (int i = 0; i < 3; ++i) {
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = i;
    std::string text = "Werkzeug " + std::to_string(i);
    // pszText points into `text`, which lasts only for this iteration, so InsertItem must take the
    // text before the loop goes on.
    item.pszText = text.c_str();
    item.iImage = 0;
    item.lParam = 1000 + i;
    EXPECT_EQ(list->InsertItem(&item), i);
  }
  EXPECT_EQ(list->GetItemData(2), 1002);
  EXPECT_EQ(list->GetNextSelected(), -1);
  user::selectListItem(list, 1);
  EXPECT_EQ(list->GetItemState(1, LVIS_SELECTED), LVIS_SELECTED);
  EXPECT_EQ(list->GetNextSelected(), 1);
  EXPECT_TRUE(panel.seen.empty());  // selecting raises no notification here
  user::doubleClickList(list);
  user::keyDownList(list, VK_SPACE);
  user::returnInList(list);
  // VK_SPACE arrives as 32.
  EXPECT_EQ(panel.seen, (std::vector<std::string>{"dblclk:1269", "key:32", "return"}));
  panel.DestroyWindow();
}

}  // namespace
}  // namespace platform::windows
