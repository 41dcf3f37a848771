// The frame of one preview window (an MDI child) with its toolbar and zoom box.
//
// On creation the frame asks the engine for its options (buttons whose option is set start greyed)
// and for the zoom-table setting (5, 29, 29): 1, 2 or 3 choose one of three built-in zoom tables,
// any other value (or none) the first. Choosing a zoom in the box sends WM_COMMAND 5598 with the
// percent to the view; the view's zoom reports (WM_USER+2) select the first row with that percent.
//
// The frame has its own close lock and shares in the main window's: both are set at the first
// paint from the engine's options 66 and 54, and moved by the engine's code 8 records (items 1618
// and 1615). Code 9 records show the frame maximised, minimised or normal; code 10 records change
// the application's options or fetch them; code 16 moves the mouse one pixel to the right.
// WM_COMMAND ID_APP_EXIT sent to the frame destroys it whatever its lock.
#pragma once

#include <cstdint>

#include "platform/windows/afx.h"
#include "print/engine/preview_records.h"
#include "print/preview/owntoolbar.h"

namespace print::preview {

using namespace platform::windows;

// One row of a zoom table; a table ends with a row whose percent is 0.
struct ZoomEntry {
  char szText[10];
  std::uint16_t nPercent;
};

// The zoom table of a zoom-table setting: 2 and 3 their own tables, anything else table 1.
const ZoomEntry* ZoomTableFor(int setting);
int ZoomTableRows(const ZoomEntry* table);  // rows before the end row

class CPrevFram : public CMDIChildWnd {
  DECLARE_DYNCREATE(CPrevFram)
  WIN_DECLARE_MESSAGE_MAP()
 public:
  static constexpr int kMaxButtons = 40;

  CPrevFram();
  ~CPrevFram() override;

  TBBUTTON m_buttons[kMaxButtons];
  print::engine::PreviewOptions m_options;
  WORD m_nButtons = 0;
  COwnToolBar m_toolBar;
  HWND m_hViewWnd = 0;
  WORD m_nCloseLock = 0;
  BOOL m_bFirstPaint = TRUE;
  const ZoomEntry* m_pZoomTable = nullptr;

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  WORD AddToolButton(UINT command, DWORD option, BOOL checked);
  WORD AddToolSeparator();

  int OnCreate(CREATESTRUCT* cs);
  void OnSize(UINT type, int cx, int cy);
  void OnNothing() {}
  void OnUpdateNothing(CCmdUI*) {}
  void OnPaint();
  BOOL OnCopyData(CWnd* sender, COPYDATASTRUCT* cds);

 private:
  void SetFrameLock(DWORD flag);
  // A new preview window takes the MDI area from its cascade position to the area's bottom right
  // corner, so that its whole toolbar and as much of the page as fits show at once.
  void FillMdiArea();
};

}  // namespace print::preview
