// The page number dialog (template 127): the user types the page the preview is to show.
//
//   CPageNrDlg dlg;
//   dlg.m_nPage = current; dlg.m_nMaxPage = count;
//   if (dlg.DoModal() == IDOK) goTo(dlg.m_nPage);
//
// The typed number is read as a whole (leading blanks, a sign, digits up to the first other
// character) and held to the pages there are: above the last page gives the last, below 1 gives 1.
#pragma once

#include <string>

#include "platform/windows/afx.h"

namespace print::preview {

using namespace platform::windows;

constexpr UINT kPageDialogId = 127;
constexpr UINT kPageEditId = 1176;

class CPageNrDlg : public CDialog {
  DECLARE_DYNAMIC(CPageNrDlg)
 public:
  explicit CPageNrDlg(CWnd* parent = nullptr) : CDialog(kPageDialogId, parent) {}
  ~CPageNrDlg() override = default;

  WORD m_nMaxPage = 0;
  WORD m_nPage = 0;

  void DoDataExchange() override { CDialog::DoDataExchange(); }
  BOOL OnInitDialog() override;
  void OnOK() override;

  // The page a typed text stands for, given the highest page.
  static WORD PageFromText(const std::string& text, WORD maxPage);
};

}  // namespace print::preview
