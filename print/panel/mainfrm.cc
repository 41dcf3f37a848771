/*
 * Main frame of the panel, whose About command either shows the about box or, with Shift and Alt
 * held, opens engine dialog 1001 and rebuilds the active panel view when that dialog returns true.
 */
#include "print/panel/mainfrm.h"

#include "print/engine/kz.h"
#include "print/panel/mainview.h"
#include "print/panel/qorcntrl.h"

namespace print::panel {

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

WIN_BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  .command(ID_APP_ABOUT, &CMainFrame::OnAppAbout)
WIN_END_MESSAGE_MAP()

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) { return CFrameWnd::PreCreateWindow(cs); }

void CMainFrame::OnAppAbout() {
  BYTE keys[256] = {};
  // One snapshot of all keys; both must be down when the command arrives.
  GetKeyboardState(keys);
  if ((keys[VK_SHIFT] & kKeyboardStateDown) && (keys[VK_MENU] & kKeyboardStateDown)) {
    if (print::engine::kzTrue(KZPanelDialog1001(m_hWnd, 0, 6, 6, 0, 0, 0)))
      if (auto* view = dynamic_cast<CMainView*>(GetActiveView())) view->RebuildPanel(true);
    return;
  }
  CQorCntrlApp::ShowAbout(m_hWnd);
}

}  // namespace print::panel
