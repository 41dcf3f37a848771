// The view inside every preview window: a form holding the engine's preview control (1093) and a
// tab strip (1712), through which the engine runs one preview.
//
// At creation the view attaches to the engine (KZAttachPreview) and tells its frame its window
// (WM_USER+1); when first shown it forwards WM_INITDIALOG to the engine's hook. The engine then
// sends 0x416, and the view fetches its preview handle from the hook, applies the engine's window
// states and reports ready. The engine's page reports (WM_COMMAND 1050) and zoom reports (1051)
// fill the main window's status panes ("3/7", "150%") while the view is the active one, and the
// frame's zoom box; code 17 records add tabs, and a chosen tab goes back to the preview control
// (0x41C).
//
// The view carries the preview commands of the menus and the toolbar; each is handed to the
// engine (an entry or the hook) and enabled by asking the engine (KZCommandDisabled).
#pragma once

#include <string>

#include "platform/windows/afx.h"

namespace print::preview {

using namespace platform::windows;

class CMainFrame;

class CPrevView : public CFormView {
  DECLARE_DYNCREATE(CPrevView)
  WIN_DECLARE_MESSAGE_MAP()
 public:
  CPrevView();
  ~CPrevView() override;

  BOOL m_bPrinting = FALSE;
  DWORD m_hPreview = 0;
  std::string m_strLastPrinter;
  WORD m_nZoom = 0;
  WORD m_nPageCount = 0;
  WORD m_nCurrentPage = 0;

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;

  LRESULT SendToPreviewControl(UINT msg, WPARAM wParam, LPARAM lParam);
  void ShowPageInfo();
  void ShowZoomInfo();
  // Has the engine save the job under `path`; true when the engine reports it saved.
  bool SaveJob(const std::string& path);

  // The commands (see the table in prevview.cc).
  void OnGotoPage();
  void OnZoom1112();
  void OnZoom1113();
  void OnHookCommand(UINT id);
  void OnPrintCurrent1116();
  void OnPrintAll1117();
  void OnRedraw1252();
  void OnReload1360();
  void OnCommandDialog1363();
  void OnPrint();
  void OnSaveJob();
  void OnOpenJob();
  void OnViewMode5603();
  void OnViewMode5604();
  void OnExitNothing() {}
  void OnUpdateAlways(CCmdUI* ui);
  void OnUpdateEngine(CCmdUI* ui);
  void OnUpdateViewMode(CCmdUI* ui);
  // Prints on `printer` (empty: the engine's current printer) as command 1116 or 1117; a request
  // arriving while another is inside the engine is dropped.
  void PrintOnCurrentPrinter(UINT command, const std::string& printer);

  int OnCreate(CREATESTRUCT* cs);
  void OnShowWindow(BOOL show, UINT status);
  void OnWindowPosChanged(WINDOWPOS* pos);
  BOOL OnCopyData(CWnd* sender, COPYDATASTRUCT* cds);
  void OnSelChangeTab(NMHDR* hdr, LRESULT* result);

 private:
  CMainFrame* paneOwner() const;
  bool initForwarded_ = false;
};

// The command id whose enabling the engine decides for `command` (kCmdViewMode1 asks
// kCmdViewMode2; About, Close and Help ask kQueryAbout, kQueryClose, kQueryHelp); 0 for the
// commands that are always enabled.
UINT EngineQueryFor(UINT command);

// Tells the user that a job could not be handed to the engine for saving (no view).
void ReportJobNotSaved(const std::string& path);

}  // namespace print::preview
