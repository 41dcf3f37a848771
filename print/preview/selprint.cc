/*
 * Fills the print dialog from the engine's printer enumeration, switches the page field with the
 * three radio buttons and lets the engine judge the page range. setMode and rangeValid share the
 * OK button and the hint line. A radio click re-enables OK and clears the hint, while a failed
 * check greys OK and shows the invalid-range text. OnOK takes the chosen entry and checks the
 * range again only in mode 2.
 */
#include "print/preview/selprint.h"

#include <cstring>

#include "print/engine/kz.h"
#include "print/engine/preview_ids.h"

namespace print::preview {

std::string StripPrinterBrackets(const std::string& name) {
  // "[HP]" becomes "HP" and "[]" becomes an empty name; a lone "[" has size 1 and stays as it is.
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') return name.substr(1, name.size() - 2);
  return name;
}

IMPLEMENT_DYNAMIC(CSelPrintDlg, CDialog)

WIN_BEGIN_MESSAGE_MAP(CSelPrintDlg, CDialog)
  .control(BN_CLICKED, kRadioAllPages, &CSelPrintDlg::OnRadio1472)
  .control(BN_CLICKED, kRadioCurrentPage, &CSelPrintDlg::OnRadio1473)
  .control(BN_CLICKED, kRadioPageRange, &CSelPrintDlg::OnRadio1474)
  .control(EN_KILLFOCUS, kPagesEditId, &CSelPrintDlg::OnKillFocusPages)
WIN_END_MESSAGE_MAP()

BOOL CSelPrintDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kPrinterComboId));
  constexpr std::size_t kSize = print::engine::kPrinterNameBufferSize;
  std::uint32_t position = 0;
  for (;;) {
    char name[kSize] = {};
    char second[kSize] = {};
    std::uint32_t flag = 0;
    // Enumeration starts at position 0, and each returned position is passed back to fetch the
    // next printer; a returned 0 ends the list.
    position = KZEnumPrinters(position, name, second, &flag, 0, 0);
    if (position == 0) break;
    // Names are held whole; the bracketed form is built here, not in the engine's buffer.
    std::string printer(name, strnlen(name, kSize));
    // Only the low 16 bits of the flag decide the brackets; for example, flag 0x10000 lists the
    // name bare.
    if (combo) combo->AddString((flag & 0xFFFF) ? "[" + printer + "]" : printer);
  }
  if (combo && !m_strPrinter.empty()) combo->SelectString(0, m_strPrinter);
  // Every opening starts in mode 0 with the range field greyed, whatever m_nMode held before.
  CheckRadioButton(kRadioAllPages, kRadioPageRange, kRadioAllPages);
  m_nMode = 0;
  if (CWnd* pages = GetDlgItem(kPagesEditId)) pages->EnableWindow(FALSE);
  return TRUE;
}

void CSelPrintDlg::setMode(int mode) {
  m_nMode = mode;
  // Only mode 2 enables the range field. Every mode change re-enables OK and clears the hint,
  // undoing an earlier failed check.
  if (CWnd* pages = GetDlgItem(kPagesEditId)) pages->EnableWindow(mode == 2 ? TRUE : FALSE);
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(TRUE);
  if (CWnd* hint = GetDlgItem(kRangeHintId)) hint->SetWindowText("");
}

void CSelPrintDlg::OnRadio1472() { setMode(0); }
void CSelPrintDlg::OnRadio1473() { setMode(1); }
void CSelPrintDlg::OnRadio1474() {
  setMode(2);
  if (CWnd* pages = GetDlgItem(kPagesEditId)) pages->SetFocus();
}

bool CSelPrintDlg::rangeValid() {
  m_strPages = GetDlgItemText(kPagesEditId);
  // m_strPages is stored before the check, so after a failure it still holds the rejected text.
  if (print::engine::kzTrue(KZCheckPageRange(m_strPages.c_str(), 0, 0))) return true;
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(FALSE);
  if (CWnd* hint = GetDlgItem(kRangeHintId)) hint->SetWindowText(ResourceString(kStringInvalidRange));
  return false;
}

// Leaving the field only greys OK: a box here would catch the click on Abbrechen that moved the
// focus away.
void CSelPrintDlg::OnKillFocusPages() { rangeValid(); }

void CSelPrintDlg::OnOK() {
  auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kPrinterComboId));
  int sel = combo ? combo->GetCurSel() : CB_ERR;
  // No selection (CB_ERR) leaves the printer empty, which means the engine's current printer.
  m_strPrinter = sel == CB_ERR ? std::string() : combo->GetLBText(sel);
  // The range is checked only in mode 2. On failure the box carries the dialog's own title, and
  // returning here keeps the dialog open.
  if (m_nMode == 2 && !rangeValid()) {
    MessageBox(ResourceString(kStringInvalidRange), GetWindowText(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CDialog::OnOK();
}

}  // namespace print::preview
