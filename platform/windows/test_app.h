// A small MDI test application on the window class library, shared by the core's tests and the Qt
// peers' tests: a resource library in a temporary folder, a main frame with status bar, a child
// frame with a toolbar holding a combo box in a separator, a document and a form view. Every command
// handler writes "<who>:<id>" into the trail so tests can see who took a command.
#pragma once

#include <string>
#include <vector>

#include "platform/windows/afx.h"

namespace platform::windows::testing {

// Writes the test resource library (and small image files) into `folder`; returns its path.
std::string WriteTestResources(const std::string& folder);
// A fresh temporary folder.
std::string TempFolder(const std::string& tag);
// Writes a minimal valid 1x1 PNG to `path` (for resource libraries whose images need only exist).
void WriteTinyPng(const std::string& path);

extern std::vector<std::string> trail;

// Command ids of the test application.
constexpr UINT kCmdViewOnly = 2001;      // handled by the view
constexpr UINT kCmdDocOnly = 2002;       // by the document
constexpr UINT kCmdChildOnly = 2003;     // by the child frame
constexpr UINT kCmdMainOnly = 2004;      // by the main frame
constexpr UINT kCmdAppOnly = 2005;       // by the application
constexpr UINT kCmdEveryone = 2006;      // by all five: the view wins
constexpr UINT kCmdNobody = 2007;        // no handler: greyed
constexpr UINT kCmdUpdateOff = 2008;     // handled, but its update handler disables it
constexpr UINT kCmdChecked = 2009;       // update handler sets the check mark
constexpr UINT kCmdTrace = 2010;        // every level notes it and lets it go on
constexpr UINT kTemplateId = 300;        // document template: menu, strings
constexpr UINT kMainFrameId = 100;       // main frame: menu, title, icon
constexpr UINT kFormId = 400;            // the view's form
constexpr UINT kZoomComboId = 5598;

class TestDoc : public CDocument {
  DECLARE_DYNCREATE(TestDoc)
  WIN_DECLARE_MESSAGE_MAP()
 public:
  static int deleted;  // documents deleted so far
  ~TestDoc() override { ++deleted; }
  void OnDocOnly() { trail.push_back("doc:" + std::to_string(kCmdDocOnly)); }
  void OnEveryone() { trail.push_back("doc:" + std::to_string(kCmdEveryone)); }
  bool OnTrace(UINT) { trail.push_back("doc"); return false; }
};

class TestView : public CFormView {
  DECLARE_DYNCREATE(TestView)
  WIN_DECLARE_MESSAGE_MAP()
 public:
  TestView() : CFormView(kFormId) {}
  void OnViewOnly() { trail.push_back("view:" + std::to_string(kCmdViewOnly)); }
  void OnEveryone() { trail.push_back("view:" + std::to_string(kCmdEveryone)); }
  bool OnTrace(UINT) { trail.push_back("view"); return false; }
  void OnUpdateOff(CCmdUI* ui) { ui->Enable(FALSE); }
  void OnUpdateOffCommand() { trail.push_back("view:" + std::to_string(kCmdUpdateOff)); }
  void OnUpdateChecked(CCmdUI* ui) { ui->SetCheck(1); }
  void OnChecked() {}
  void OnTabChosen(NMHDR*, LRESULT* result);  // "tab:<selected index>" into the trail
};

class TestChild : public CMDIChildWnd {
  DECLARE_DYNCREATE(TestChild)
  WIN_DECLARE_MESSAGE_MAP()
 public:
  CToolBar m_toolBar;
  CComboBox m_zoom;
  POINT leastSize, wholeSize;  // its answer to WM_GETMINMAXINFO, as a peer would give it
  int OnCreate(CREATESTRUCT* cs);
  LRESULT OnGetMinMaxInfoMsg(WPARAM, LPARAM lParam) {
    reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = leastSize;
    reinterpret_cast<MINMAXINFO*>(lParam)->ptWholeSize = wholeSize;
    return 0;
  }
  BOOL OnCommand(WPARAM w, LPARAM l) override {
    if (LOWORD(w) == kZoomComboId && HIWORD(w) == CBN_SELCHANGE) {
      trail.push_back("combo:" + std::to_string(m_zoom.GetCurSel()));
      return TRUE;
    }
    return CMDIChildWnd::OnCommand(w, l);
  }
  void OnChildOnly() { trail.push_back("child:" + std::to_string(kCmdChildOnly)); }
  void OnEveryone() { trail.push_back("child:" + std::to_string(kCmdEveryone)); }
  bool OnTrace(UINT) { trail.push_back("child"); return false; }
};

class TestMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(TestMainFrame)
  WIN_DECLARE_MESSAGE_MAP()
 public:
  CStatusBar m_statusBar;
  std::vector<std::string> log;  // messages seen by WindowProc / OnCommand / map / default
  int OnCreate(CREATESTRUCT* cs);
  void OnMainOnly() { trail.push_back("main:" + std::to_string(kCmdMainOnly)); }
  void OnEveryone() { trail.push_back("main:" + std::to_string(kCmdEveryone)); }
  bool OnTrace(UINT) { trail.push_back("main"); return false; }
  BOOL OnCopyData(CWnd* sender, COPYDATASTRUCT* cds);
  void OnDropFiles(HDROP drop);
  LRESULT OnUser5(WPARAM w, LPARAM l);
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override;
  BOOL OnCommand(WPARAM w, LPARAM l) override;
  LRESULT DefWindowProc(UINT msg, WPARAM w, LPARAM l) override;
  std::string copied;
  std::vector<std::string> dropped;
};

class TestApp : public CWinApp {
  WIN_DECLARE_MESSAGE_MAP()
 public:
  TestApp() : CWinApp("testapp") {}
  std::string resources;      // path of the resource library
  bool failStartup = false;
  bool exitRan = false;
  HMODULE module = 0;
  BOOL InitInstance() override;
  int ExitInstance() override;
  void OnAppOnly() { trail.push_back("app:" + std::to_string(kCmdAppOnly)); }
  void OnEveryone() { trail.push_back("app:" + std::to_string(kCmdEveryone)); }
  bool OnTrace(UINT) { trail.push_back("app"); return false; }
  void OnNewNothing() {}
};

}  // namespace platform::windows::testing
