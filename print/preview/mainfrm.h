// The main window of the preview host: the MDI frame around the preview windows.
//
// It carries the status bar whose panes 1118 (page) and 1119 (zoom) the preview views fill, takes
// job files dropped on it to the engine ("/o <path>", last file first), shows or hides the
// notification-area icon (command 1000), opens and closes "Vorschaufenster" windows (command
// 1013), and receives the engine's PreviewCopyData records for the whole host: code 7 opens a
// titled preview window, code 8 moves the main close lock or greys Minimize / Maximize, code 10
// changes the application's options. While the application's close lock is above 0 the system
// menu's Close is grey, WM_SYSCOMMAND SC_CLOSE is refused and Exit is greyed.
#pragma once

#include <string>

#include "platform/windows/afx.h"

namespace print::preview {

using namespace platform::windows;

constexpr UINT kPanePage = 1118;
constexpr UINT kPaneZoom = 1119;

class CMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
  WIN_DECLARE_MESSAGE_MAP()
 public:
  CMainFrame();
  ~CMainFrame() override;

  BOOL m_bFirstPaint = TRUE;
  BOOL m_bTrayIcon = FALSE;
  CDocTemplate* m_pPreviewTemplate = nullptr;
  CStatusBar m_wndStatusBar;

  void AssertValid() const override { CMDIFrameWnd::AssertValid(); }
  std::string Dump() const override { return CMDIFrameWnd::Dump(); }
  BOOL PreCreateWindow(CREATESTRUCT& cs) override { return CMDIFrameWnd::PreCreateWindow(cs); }
  void WinHelp(DWORD data, UINT cmd = HELP_FINDER) override { CMDIFrameWnd::WinHelp(data, cmd); }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // Item 1615 moves the main close lock (and greys or enables Close), 1616 greys or enables
  // Minimize, 1617 Maximize; other items do nothing.
  void SetMenuLock(WORD item, DWORD flag);
  void OpenTitledPreview(const std::string& title);
  // Sets the text of the status pane with `paneId`, redrawn at once.
  void SetPaneText(UINT paneId, const std::string& text);

  int OnCreate(CREATESTRUCT* cs);
  void OnNothing() {}
  void OnUpdateNothing(CCmdUI*) {}
  void TogglePreviewWindow();
  void OnUpdatePreviewWindow(CCmdUI* ui);
  void ToggleTrayIcon();
  void OnUpdateTrayIcon(CCmdUI* ui);
  void OnHelpFinder1004();
  void OnEngineDialog1038();
  void OnAppAbout();
  BOOL OnCopyData(CWnd* sender, COPYDATASTRUCT* cds);
  void OnUpdateEngineCheck(CCmdUI* ui);
  void OnDropFiles(HDROP drop);
  void OnOpenJobFile();
  void OnUpdateOpenJobFile(CCmdUI* ui);
  void OnPaint();
  void OnUpdateAppExit(CCmdUI* ui);
  void OnKeyDown(UINT vk, UINT repeat, UINT flags);
  void OnFrameHelp() { WinHelp(0, HELP_FINDER); }
  // With no preview active any longer, the page and zoom panes are empty.
  void OnActiveChildChanged() override;

 private:
  bool templateHasDocuments(CDocTemplate* tmpl) const;
};

}  // namespace print::preview
