/*
 * Runs the page number dialog: OnInitDialog writes m_nPage into the edit box, and OnOK reads the
 * box back through PageFromText into m_nPage before the dialog closes.
 */
#include "print/preview/pagenr.h"

#include <cctype>

namespace print::preview {

IMPLEMENT_DYNAMIC(CPageNrDlg, CDialog)

BOOL CPageNrDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kPageEditId, std::to_string(m_nPage));
  return TRUE;
}

WORD CPageNrDlg::PageFromText(const std::string& text, WORD maxPage) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Counted wide and capped, so no number wraps round to a small page.
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    if (value < 1000000) value = value * 10 + (text[i] - '0');
  if (negative) value = -value;
  if (value > maxPage) value = maxPage;
  // Applied after the upper cap, so a maxPage of 0 still gives page 1; "-5" gives 1, and "42abc"
  // with maxPage 10 gives 10.
  if (value < 1) value = 1;
  return static_cast<WORD>(value);
}

void CPageNrDlg::OnOK() {
  m_nPage = PageFromText(GetDlgItemText(kPageEditId), m_nMaxPage);
  CDialog::OnOK();
}

}  // namespace print::preview
