// The control panel's main window: a plain frame (menu, title and icon from the resource set
// 30004) around the panel view. Its About command opens the engine's about box; with Shift and Alt
// held it opens instead the engine dialog of tool 1001, and rebuilds the panel when that dialog
// reports a change.
#pragma once

#include "platform/windows/afx.h"

namespace print::panel {

using namespace platform::windows;

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
  WIN_DECLARE_MESSAGE_MAP()
 public:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnAppAbout();
};

}  // namespace print::panel
