/*
 * Builds a small MDI application for tests. WriteTestResources writes a resource script and its
 * image files into a folder. TestApp::InitInstance loads the library whose path is in `resources`,
 * registers the preview window class and one document template joining TestDoc, TestChild and
 * TestView. Several message maps name the same command ids, so tests read from the shared trail
 * which level took a command. TestMainFrame also keeps its own log of the order in which
 * WindowProc, OnCommand, its map and DefWindowProc see a message.
 */
#include "platform/windows/test_app.h"
#include "testing/scratch_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform::windows::testing {

// Shared by every handler of the test classes. Nothing shown here clears it, so entries pile up
// until a caller empties it.
std::vector<std::string> trail;

// Prefixes the tag, so tag "menu" asks test_support for the folder "winlib-menu".
std::string TempFolder(const std::string& tag) { return test_support::folderForTheRun("winlib-" + tag); }

namespace {
// A minimal valid 1x1 PNG (the core only needs the files to exist; the Qt tests draw their own).
const unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,
    0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
    0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
    0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// The ids here match the header's constants. Menu and strings 300 belong to the template, 100 to
// the main frame, and dialog 400 is the view's form, whose control 1712 is the tab control
// TestView listens to. Strings 1118 and 1119 are the ids of the status bar's indicator panes. The
// icon and bitmap paths are the files WriteTestResources writes.
const char* kResources = R"(KZRES 1
# The test application's resources.
string 100 "Testprogramm"
string 300 "\nTest\nTestdokument\nTestdateien (*.tst)\n.tst\nTest.Document\nTestdokument"
string 0xE000 "Testprogramm"
string 1118 "Seite 999/999"
string 1119 "1600%"
icon 100 "img/app.png"
icon 2001 "img/tool.png"
bitmap 2001 "img/b2001.png"
bitmap 2002 "img/b2002.png"
bitmap 2007 "img/b2007.png"
menu 100
  popup "&Datei"
    item 0xE100 "&Neu"
    item 0xE101 "\xC3\x96&ffnen..."
    separator
    item 0xE110 "Zuletzt ge\xC3\xB6ffnete Datei" grayed
    separator
    item 0xE141 "&Beenden"
  end
  popup "&Test"
    item 2004 "Nur Hauptfenster"
    item 2005 "Nur Anwendung"
    item 2007 "Niemand"
  end
end
menu 300
  popup "&Datei"
    item 0xE100 "&Neu"
    item 0xE102 "S&chlie\xC3\x9Fen"
    item 0xE103 "&Speichern"
    item 0xE104 "Speichern &unter..."
    separator
    item 0xE110 "Zuletzt ge\xC3\xB6ffnete Datei" grayed
    separator
    item 0xE141 "&Beenden"
  end
  popup "&Test"
    item 2001 "Ansicht"
    item 2002 "Dokument"
    item 2003 "Kindfenster"
    item 2004 "Hauptfenster"
    item 2005 "Anwendung"
    item 2006 "Alle"
    item 2007 "Niemand"
    item 2008 "Abgeschaltet"
    item 2009 "Mit Haken"
  end
  popup "&Fenster"
    item 0xE132 "\xC3\x9C&berlappend"
    item 0xE133 "&Nebeneinander"
  end
end
accelerators 100
  key Ctrl+N 0xE100
  key F5 2004
end
dialog 400 300 200 "" child
  control 1093 class:TESTPREVIEW 0 0 300 170 "" hscroll vscroll tabstop
  control 1712 tabs 0 170 300 30 ""
end
dialog 127 180 60 "Seite"
  control 1176 edit 10 10 60 14 "" tabstop
  control 1 defbutton 120 10 50 14 "OK" tabstop
  control 2 button 120 30 50 14 "Abbrechen" tabstop
end
dialog 161 240 120 "Drucken"
  control 1829 combo 10 10 150 100 "" tabstop vscroll
  control 1472 radio 10 30 100 12 "Alles" group tabstop
  control 1473 radio 10 45 100 12 "Aktuell"
  control 1474 radio 10 60 100 12 "Seiten"
  control 1475 edit 110 60 60 14 "" tabstop
  control 1 defbutton 180 10 50 14 "OK" tabstop
  control 2 button 180 30 50 14 "Abbrechen" tabstop
end
dialog 145 400 300 "" child
  control 1269 listview 0 0 400 300 "" tabstop
end
)";
}  // namespace

// The stream reports no error, so a path that cannot be opened leaves no file and no sign of it.
void WriteTinyPng(const std::string& path) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

std::string WriteTestResources(const std::string& folder) {
  // Creates the img subfolder first, since an ofstream does not create missing folders.
  std::filesystem::create_directories(folder + "/img");
  // These five names are exactly the image paths the script refers to.
  for (const char* name : {"app", "tool", "b2001", "b2002", "b2007"}) {
    WriteTinyPng(folder + "/img/" + name + ".png");
  }
  // The returned path is what TestApp::resources expects before InitInstance runs.
  std::string path = folder + "/test.krc";
  std::ofstream(path) << kResources;
  return path;
}

// --- document, view, frames -------------------------------------------------------------------

IMPLEMENT_DYNCREATE(TestDoc, CDocument)
int TestDoc::deleted = 0;
// OnTrace is bound with commandEx and returns false, so the document records "doc" and routing
// goes on to the next level.
WIN_BEGIN_MESSAGE_MAP(TestDoc, CDocument)
  .command(kCmdDocOnly, &TestDoc::OnDocOnly)
  .command(kCmdEveryone, &TestDoc::OnEveryone)
  .commandEx(kCmdTrace, &TestDoc::OnTrace)
WIN_END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(TestView, CFormView)
WIN_BEGIN_MESSAGE_MAP(TestView, CFormView)
  .command(kCmdViewOnly, &TestView::OnViewOnly)
  .command(kCmdEveryone, &TestView::OnEveryone)
  .commandEx(kCmdTrace, &TestView::OnTrace)
  .update(kCmdUpdateOff, &TestView::OnUpdateOff)
  .command(kCmdUpdateOff, &TestView::OnUpdateOffCommand)
  .update(kCmdChecked, &TestView::OnUpdateChecked)
  .command(kCmdChecked, &TestView::OnChecked)
  .notify(TCN_SELCHANGE, 1712, &TestView::OnTabChosen)
WIN_END_MESSAGE_MAP()

void TestView::OnTabChosen(NMHDR*, LRESULT* result) {
  // If id 1712 is missing or not a tab control, the cast yields null and "tab:-1" is recorded.
  // Choosing the third tab records "tab:2".
  auto* tabs = dynamic_cast<CTabCtrl*>(GetDlgItem(1712));
  trail.push_back("tab:" + std::to_string(tabs ? tabs->GetCurSel() : -1));
  *result = 0;
}

// The child frame answers WM_GETMINMAXINFO from leastSize and wholeSize. Its OnCommand override
// catches the zoom combo's CBN_SELCHANGE before this map is consulted.
IMPLEMENT_DYNCREATE(TestChild, CMDIChildWnd)
WIN_BEGIN_MESSAGE_MAP(TestChild, CMDIChildWnd)
  .onCreate(&TestChild::OnCreate)
  .message(WM_GETMINMAXINFO, &TestChild::OnGetMinMaxInfoMsg)
  .command(kCmdChildOnly, &TestChild::OnChildOnly)
  .command(kCmdEveryone, &TestChild::OnEveryone)
  .commandEx(kCmdTrace, &TestChild::OnTrace)
WIN_END_MESSAGE_MAP()

int TestChild::OnCreate(CREATESTRUCT* cs) {
  // The base frame is created first; returning -1 at any step aborts creation of the child window.
  if (CMDIChildWnd::OnCreate(cs) == -1) return -1;
  if (!m_toolBar.CreateEx(this, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR)) return -1;
  m_toolBar.SetSizes(27, 26, 20, 20);
  // There are five buttons: view command, separator, a slot later turned into the zoom combo, an
  // indeterminate doc command, and a command with no handler.
  TBBUTTON buttons[5] = {};
  buttons[0] = TBBUTTON{m_toolBar.AddBitmap(1, kCmdViewOnly), static_cast<int>(kCmdViewOnly), TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0};
  buttons[1] = TBBUTTON{0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, 0};
  buttons[2] = TBBUTTON{m_toolBar.AddBitmap(1, kCmdDocOnly), static_cast<int>(kZoomComboId), TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0};
  // TBSTATE_INDETERMINATE makes user::clickToolbarButton refuse this button even though it is
  // enabled.
  buttons[3] = TBBUTTON{m_toolBar.AddBitmap(1, kCmdDocOnly), static_cast<int>(kCmdDocOnly), TBSTATE_ENABLED | TBSTATE_INDETERMINATE, TBSTYLE_BUTTON, 0, 0};
  buttons[4] = TBBUTTON{m_toolBar.AddBitmap(1, kCmdNobody), static_cast<int>(kCmdNobody), TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0};
  m_toolBar.GetToolBarCtrl().AddButtons(5, buttons);
  m_toolBar.SetBarStyle(m_toolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
  // The slot is looked up by its command id, then turned into an 80-wide separator whose rect
  // positions the combo.
  int index = m_toolBar.CommandToIndex(kZoomComboId);
  m_toolBar.SetButtonInfo(index, kZoomComboId, TBBS_SEPARATOR, 80);
  RECT r;
  m_toolBar.GetItemRect(index, &r);
  // The combo's rect extends 198 below the slot so that it also covers the dropped-down list.
  r.bottom += 198;
  if (!m_zoom.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, r, &m_toolBar, kZoomComboId)) return -1;
  // There are four entries with index 0 selected, so selectCombo accepts only indices 0 to 3.
  for (const char* z : {"Breite", "50%", "100%", "200%"}) m_zoom.AddString(z);
  m_zoom.SetCurSel(0);
  return 0;
}

// The main frame maps WM_USER + 5 to OnUser5. Its WindowProc, OnCommand and DefWindowProc
// overrides log where each message passes.
IMPLEMENT_DYNCREATE(TestMainFrame, CMDIFrameWnd)
WIN_BEGIN_MESSAGE_MAP(TestMainFrame, CMDIFrameWnd)
  .onCreate(&TestMainFrame::OnCreate)
  .command(kCmdMainOnly, &TestMainFrame::OnMainOnly)
  .command(kCmdEveryone, &TestMainFrame::OnEveryone)
  .commandEx(kCmdTrace, &TestMainFrame::OnTrace)
  .onCopyData(&TestMainFrame::OnCopyData)
  .onDropFiles(&TestMainFrame::OnDropFiles)
  .message(WM_USER + 5, &TestMainFrame::OnUser5)
WIN_END_MESSAGE_MAP()

int TestMainFrame::OnCreate(CREATESTRUCT* cs) {
  // This is set before the base OnCreate, so user::dropFiles finds the frame accepting files.
  DragAcceptFiles(TRUE);
  if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
  // The first pane is ID_SEPARATOR; panes 1 and 2 take the ids 1118 and 1119.
  static const UINT indicators[] = {ID_SEPARATOR, 1118, 1119};
  if (!m_statusBar.Create(this) || !m_statusBar.SetIndicators(indicators, 3)) return -1;
  // Both indicator panes start blank after SetIndicators.
  m_statusBar.SetPaneText(1, "");
  m_statusBar.SetPaneText(2, "");
  return 0;
}

BOOL TestMainFrame::OnCopyData(CWnd*, COPYDATASTRUCT* cds) {
  // The format is "dwData:cbData:bytes": dwData 7 with the data "abc" gives "7:3:abc". Copying by
  // length keeps embedded zeros and needs no terminator.
  copied = std::to_string(cds->dwData) + ":" + std::to_string(cds->cbData) + ":" +
           std::string(static_cast<const char*>(cds->lpData), cds->cbData);
  return TRUE;
}

void TestMainFrame::OnDropFiles(HDROP drop) {
  // The index 0xFFFFFFFF with a null buffer asks only for the number of files.
  UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < n; ++i) {
    char buf[16];
    if (DragQueryFile(drop, i, buf, sizeof buf)) dropped.emplace_back(buf);
  }
  // DragFinish comes after the loop, because the drop handle is valid only until it is called.
  DragFinish(drop);
}

LRESULT TestMainFrame::OnUser5(WPARAM w, LPARAM) {
  log.push_back("map:" + std::to_string(w));
  // Returns 55, which tells tests the map was reached, unlike the 99 that WindowProc returns
  // itself.
  return 55;
}

LRESULT TestMainFrame::WindowProc(UINT msg, WPARAM w, LPARAM l) {
  // Logs "proc:1029" for WM_USER + 5, "proc:1030" for WM_USER + 6 and "proc:273" for WM_COMMAND.
  if (msg == WM_USER + 5 || msg == WM_USER + 6 || msg == WM_COMMAND) log.push_back("proc:" + std::to_string(msg));
  if (msg == WM_USER + 5 && w == 99) return 99;  // taken before the map
  return CMDIFrameWnd::WindowProc(msg, w, l);
}

BOOL TestMainFrame::OnCommand(WPARAM w, LPARAM l) {
  // Every WM_COMMAND that reaches the frame logs its id. Id 2999 stops here, so no handler runs
  // and nothing enters the trail.
  log.push_back("command:" + std::to_string(LOWORD(w)));
  if (LOWORD(w) == 2999) return TRUE;  // taken before routing
  return CMDIFrameWnd::OnCommand(w, l);
}

LRESULT TestMainFrame::DefWindowProc(UINT msg, WPARAM w, LPARAM l) {
  // Logs "default:1029" or "default:1030" only when the base processing passes these messages on
  // to default handling.
  if (msg == WM_USER + 5 || msg == WM_USER + 6) log.push_back("default:" + std::to_string(msg));
  return CMDIFrameWnd::DefWindowProc(msg, w, l);
}

// --- application ------------------------------------------------------------------------------

WIN_BEGIN_MESSAGE_MAP(TestApp, CWinApp)
  .command(ID_FILE_NEW, &TestApp::OnNewNothing)
  .command(ID_FILE_NEW, &CWinApp::OnFileNew)
  .command(kCmdAppOnly, &TestApp::OnAppOnly)
  .command(kCmdEveryone, &TestApp::OnEveryone)
  .commandEx(kCmdTrace, &TestApp::OnTrace)
WIN_END_MESSAGE_MAP()

// The test view's form holds a window of this class (a stand-in for an engine's control).
static LRESULT testPreviewProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // The form's TESTPREVIEW control (id 1093) answers WM_USER + 33 with 33, so tests can tell they
  // reached it.
  if (msg == WM_USER + 33) return 33;
  return DefWindowProc(h, msg, w, l);
}

BOOL TestApp::InitInstance() {
  // Registered first, so the class exists when form 400 creates its control.
  RegisterWindowClass("TESTPREVIEW", &testPreviewProc);
  // Making the loaded library the resource handle lets later loads of menus, strings and dialogs
  // find ids 100, 300 and 400 in the written script.
  module = LoadResourceLibrary(resources);
  AfxSetResourceHandle(module);
  SetRegistryKey("Local AppWizard-Generated Applications");
  LoadStdProfileSettings(4);
  AddDocTemplate(new CMultiDocTemplate(kTemplateId, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(TestChild),
                                       RUNTIME_CLASS(TestView)));
  // Checked after the template is added but before any main frame exists, so a failed start leaves
  // m_pMainWnd unset.
  if (failStartup) return FALSE;
  auto* frame = new TestMainFrame;
  // The frame is deleted here because it is not yet stored in m_pMainWnd.
  if (!frame->LoadFrame(kMainFrameId)) {
    delete frame;
    return FALSE;
  }
  m_pMainWnd = frame;
  CCommandLineInfo info;
  ParseCommandLine(info);
  // A failure here ends startup with the frame already stored in m_pMainWnd.
  if (!ProcessShellCommand(info)) return FALSE;
  frame->ShowWindow(m_nCmdShow);
  frame->UpdateWindow();
  return TRUE;
}

int TestApp::ExitInstance() {
  // Set first, so tests can see that ExitInstance ran.
  exitRan = true;
  int code = CWinApp::ExitInstance();
  // The library is freed after the base exit work. Resetting module to 0 keeps a second call from
  // freeing it again.
  if (module) FreeResourceLibrary(module);
  module = 0;
  return code;
}

}  // namespace platform::windows::testing
