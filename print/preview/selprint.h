// The print dialog (template 161): a printer from the engine's list, one of three print modes, and
// for the third a page range that the engine checks.
//
//   CSelPrintDlg dlg;
//   dlg.m_strPrinter = lastPrinter;                 // preselected when the list has it
//   if (dlg.DoModal() == IDOK) print(dlg.m_strPrinter, dlg.m_nMode, dlg.m_strPages);
//
// The list shows the printers that the engine flags in square brackets. After OK m_strPrinter is
// the chosen entry as listed (brackets included; StripPrinterBrackets removes them), or empty
// when none was chosen: the engine then prints on its current printer. Modes: 0 all pages (radio
// 1472), 1 the current page (1473), 2 a page range (1474, field 1475; choosing it, also by Alt+B,
// puts the cursor into the field, so that the range typed next lands there). A range found invalid
// greys OK until a radio button is clicked, and the dialog says so in its hint line (1830); a box
// comes only when OK is chosen with an invalid range, never when the field merely loses the focus,
// so that Abbrechen always closes the dialog.
#pragma once

#include <string>

#include "platform/windows/afx.h"

namespace print::preview {

using namespace platform::windows;

constexpr UINT kPrintDialogId = 161;
constexpr UINT kPrinterComboId = 1829;
constexpr UINT kRadioAllPages = 1472;
constexpr UINT kRadioCurrentPage = 1473;
constexpr UINT kRadioPageRange = 1474;
constexpr UINT kPagesEditId = 1475;
constexpr UINT kRangeHintId = 1830;
constexpr UINT kStringInvalidRange = 15509;

// A flagged printer's name without its brackets: only a name that begins with "[" and ends with
// "]" loses them; any other name stays whole.
std::string StripPrinterBrackets(const std::string& name);

class CSelPrintDlg : public CDialog {
  DECLARE_DYNAMIC(CSelPrintDlg)
  WIN_DECLARE_MESSAGE_MAP()
 public:
  explicit CSelPrintDlg(CWnd* parent = nullptr) : CDialog(kPrintDialogId, parent) {}
  ~CSelPrintDlg() override = default;

  std::string m_strPrinter;
  int m_nMode = 0;
  std::string m_strPages;

  void DoDataExchange() override { CDialog::DoDataExchange(); }
  BOOL OnInitDialog() override;
  void OnOK() override;

  void OnRadio1472();
  void OnRadio1473();
  void OnRadio1474();
  void OnKillFocusPages();

 private:
  void setMode(int mode);
  // Reads and checks field 1475; an invalid range greys OK and shows the hint.
  bool rangeValid();
};

}  // namespace print::preview
