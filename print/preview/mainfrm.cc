/*
 * Runs the preview host's MDI frame: the message map sends menu commands, menu-state updates,
 * dropped files, key presses and WM_COPYDATA records to the handlers below. Two pieces of state
 * live on the application object and are shared here. The first is the close lock count:
 * SetMenuLock moves it, while the Exit update, WindowProc and the system menu's Close item read
 * it. The second is the option block, which option records rewrite and which is passed to the
 * engine to decide whether Open is enabled. PreviewCopyData accessors return empty optionals for
 * input too short to hold a field, so each record handler acts only on fields that are present.
 */
#include "print/preview/mainfrm.h"

#include <strings.h>

#include "print/engine/kz.h"
#include "print/engine/preview_records.h"
#include "print/preview/qorctl2.h"

namespace print::preview {

using print::engine::PreviewCopyData;
using print::engine::PreviewOptions;
using print::engine::kzTrue;

namespace {
// The same id and window are used for both NIM_ADD and NIM_DELETE, so the delete finds the icon
// that the add created.
constexpr UINT kTrayIconId = 1;

// The separator is the main text pane; the two ids after it are the page and zoom panes. OnCreate
// passes these three entries as a count of 3.
const UINT kIndicators[] = {ID_SEPARATOR, kPanePage, kPaneZoom};

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  // The length check comes first, so strncasecmp only compares strings of equal size. Two empty
  // strings compare equal.
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Applies an option record (code 10) to the application's options: sub-code 6 changes the eight
// options it may change, skipping each whose value is 4; any other sub-code replaces the whole
// block. A record too short for what its sub-code reads changes nothing.
void applyOptionRecord(const PreviewCopyData& rec) {
  auto sub = rec.optionSubCode();
  if (!sub) return;
  PreviewOptions& options = PrevApp().m_options;
  if (*sub == PreviewCopyData::kSubCodeSomeOptions) {
    rec.applySomeOptions(options);
    return;
  }
  // The image is read into a local block and copied over only when readImage succeeds, so a failed
  // read leaves the options as they were.
  PreviewOptions image;
  if (rec.readImage(&image)) options = image;
}
}  // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

WIN_BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
  .onCreate(&CMainFrame::OnCreate)
  .command(kCmdEmpty1007, &CMainFrame::OnNothing)
  .command(kCmdPreviewWindow, &CMainFrame::TogglePreviewWindow)
  .update(kCmdPreviewWindow, &CMainFrame::OnUpdatePreviewWindow)
  .command(kCmdTrayIcon, &CMainFrame::ToggleTrayIcon)
  .update(kCmdTrayIcon, &CMainFrame::OnUpdateTrayIcon)
  .command(kCmdHelp, &CMainFrame::OnHelpFinder1004)
  .command(kCmdEngineDialog, &CMainFrame::OnEngineDialog1038)
  .command(ID_APP_ABOUT, &CMainFrame::OnAppAbout)
  .onCopyData(&CMainFrame::OnCopyData)
  .update(kCmdEngineLog, &CMainFrame::OnUpdateEngineCheck)
  .update(kCmdPdfAsDefault, &CMainFrame::OnUpdateEngineCheck)
  .onDropFiles(&CMainFrame::OnDropFiles)
  .command(kCmdOpenJob, &CMainFrame::OnOpenJobFile)
  .update(kCmdOpenJob, &CMainFrame::OnUpdateOpenJobFile)
  .command(kCmdSaveJob, &CMainFrame::OnNothing)
  .update(kCmdSaveJob, &CMainFrame::OnUpdateNothing)
  .onPaint(&CMainFrame::OnPaint)
  .update(ID_APP_EXIT, &CMainFrame::OnUpdateAppExit)
  .onKeyDown(&CMainFrame::OnKeyDown)
  .command(ID_HELP_FINDER, &CMainFrame::OnFrameHelp)
  .command(ID_HELP, &CMainFrame::OnFrameHelp)
  .command(ID_CONTEXT_HELP, &CMainFrame::OnFrameHelp)
  .command(ID_DEFAULT_HELP, &CMainFrame::OnFrameHelp)
WIN_END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate(CREATESTRUCT* cs) {
  DragAcceptFiles(TRUE);
  // Returning -1 from OnCreate makes the framework abandon creating the window.
  if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
      !m_wndStatusBar.SetIndicators(kIndicators, 3)) {
    Trace("Failed to create status bar");
    return -1;
  }
  SetPaneText(kPanePage, "");
  SetPaneText(kPaneZoom, "");
  return 0;
}

void CMainFrame::SetPaneText(UINT paneId, const std::string& text) {
  // Calls made before the status bar window exists do nothing.
  if (!m_wndStatusBar.m_hWnd) return;
  // CommandToIndex gives -1 for an id that has no pane; that case is skipped.
  int index = m_wndStatusBar.CommandToIndex(paneId);
  if (index >= 0) m_wndStatusBar.SetPaneText(index, text, TRUE);
}

void CMainFrame::OnActiveChildChanged() {
  if (MDIGetActive()) return;
  SetPaneText(kPanePage, "");
  SetPaneText(kPaneZoom, "");
}

void CMainFrame::OnPaint() {
  // The paint DC is built on every paint, so the update region is validated; without it WM_PAINT
  // would keep arriving.
  CPaintDC dc(this);
  if (!m_bFirstPaint) return;
  m_bFirstPaint = FALSE;
  // On the first paint only, the engine's lock-at-first-paint option becomes the close-lock flag:
  // a nonzero value raises the lock.
  PreviewOptions block = EngineOptions();
  SetMenuLock(print::engine::PreviewCopyData::kItemMainCloseLock, block.option(PreviewOptions::kLockAtFirstPaint));
}

void CMainFrame::SetMenuLock(WORD item, DWORD flag) {
  CMenu* sys = GetSystemMenu(FALSE);
  CPrevApp& app = PrevApp();
  switch (item) {
    case PreviewCopyData::kItemMainCloseLock:
      // The close lock is counted. Close is enabled again only once m_nCloseLock is back at 0. For
      // example, two raises followed by one lower leave the count at 1, so Close stays grey.
      if (flag) {
        app.RaiseCloseLock();
        sys->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
      } else {
        app.LowerCloseLock();
        if (app.m_nCloseLock == 0) sys->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
      }
      break;
    case PreviewCopyData::kItemMainMinimize:
      // Minimize and Maximize are not counted: the most recent flag decides.
      sys->EnableMenuItem(SC_MINIMIZE, MF_BYCOMMAND | (flag ? MF_GRAYED | MF_DISABLED : MF_ENABLED));
      break;
    case PreviewCopyData::kItemMainMaximize:
      sys->EnableMenuItem(SC_MAXIMIZE, MF_BYCOMMAND | (flag ? MF_GRAYED | MF_DISABLED : MF_ENABLED));
      break;
    default:
      break;
  }
}

BOOL CMainFrame::OnCopyData(CWnd*, COPYDATASTRUCT* cds) {
  // The record is always reported as handled, even when it is null, truncated or unknown.
  if (!cds) return TRUE;
  PreviewCopyData rec(cds->lpData, cds->cbData);
  auto code = rec.code();
  if (!code) return TRUE;
  switch (*code) {
    case PreviewCopyData::kCodeOpenPreview:
      if (auto title = rec.title()) OpenTitledPreview(*title);
      break;
    case PreviewCopyData::kCodeLock: {
      auto item = rec.lockItem();
      auto flag = rec.lockFlag();
      if (item && flag) SetMenuLock(*item, *flag);
      break;
    }
    case PreviewCopyData::kCodeOptions:
      applyOptionRecord(rec);
      break;
    default:
      break;
  }
  return TRUE;
}

void CMainFrame::OpenTitledPreview(const std::string& title) {
  std::string wanted;
  std::string strings = ResourceString(kPreviewTemplateId);
  {
    // The third field of the document strings: the template's name for new documents.
    std::size_t a = strings.find('\n');
    // For example, with "A\nB\nC\nD", a is 1 and b is 3, so wanted is "C". If there are fewer than
    // two newlines, wanted stays empty; if there is no newline after the third field, the field
    // runs to the end of the string.
    std::size_t b = a == std::string::npos ? a : strings.find('\n', a + 1);
    if (b != std::string::npos) wanted = strings.substr(b + 1, strings.find('\n', b + 1) - (b + 1));
  }
  for (const auto& tmpl : PrevApp().docTemplates()) {
    std::string name;
    tmpl->GetDocString(name, CDocTemplate::fileNewName);
    if (!equalsIgnoringCase(name, wanted)) continue;
    // Only the first matching template is used; a new untitled document is opened and then given
    // the record's title.
    if (CDocument* doc = tmpl->OpenDocumentFile(nullptr, TRUE)) doc->SetTitle(title);
    return;
  }
}

bool CMainFrame::templateHasDocuments(CDocTemplate* tmpl) const {
  if (!tmpl) return false;
  // The pointer is dereferenced only if it is still one of the application's templates.
  for (const auto& t : PrevApp().docTemplates())
    if (t.get() == tmpl) return !tmpl->documents().empty();
  return false;
}

void CMainFrame::TogglePreviewWindow() {
  // When the remembered template has documents, the toggle closes all of them and forgets the
  // template. Otherwise it opens a new document from the first template whose new-document name
  // matches kNewPreviewName.
  if (templateHasDocuments(m_pPreviewTemplate)) {
    m_pPreviewTemplate->CloseAllDocuments(FALSE);
    m_pPreviewTemplate = nullptr;
    return;
  }
  m_pPreviewTemplate = nullptr;
  for (const auto& tmpl : PrevApp().docTemplates()) {
    std::string name;
    tmpl->GetDocString(name, CDocTemplate::fileNewName);
    if (!equalsIgnoringCase(name, kNewPreviewName)) continue;
    m_pPreviewTemplate = tmpl.get();
    tmpl->OpenDocumentFile(nullptr, TRUE);
    return;
  }
}

void CMainFrame::OnUpdatePreviewWindow(CCmdUI* ui) { ui->SetCheck(templateHasDocuments(m_pPreviewTemplate) ? 1 : 0); }

void CMainFrame::ToggleTrayIcon() {
  NOTIFYICONDATA nid;
  nid.cbSize = 88;
  nid.hWnd = m_hWnd;
  nid.uID = kTrayIconId;
  nid.uFlags = NIF_ICON | NIF_TIP;
  nid.hIcon = LoadIcon(kMainFrameId);
  // The tip is cut to one character less than szTip, leaving room for the terminator written
  // below.
  std::string tip = ResourceString(kMainFrameId).substr(0, sizeof nid.szTip - 1);
  tip.copy(nid.szTip, tip.size());
  nid.szTip[tip.size()] = 0;
  Shell_NotifyIcon(m_bTrayIcon ? NIM_DELETE : NIM_ADD, &nid);
  m_bTrayIcon = !m_bTrayIcon;
}

void CMainFrame::OnUpdateTrayIcon(CCmdUI* ui) { ui->SetCheck(m_bTrayIcon ? 1 : 0); }

void CMainFrame::OnHelpFinder1004() { WinHelp(0, HELP_FINDER); }

void CMainFrame::OnEngineDialog1038() {
  CWnd* client = mdiClient();
  // The MDI client is passed as the dialog's parent, or 0 when there is none.
  KZCommandDialog(client ? client->m_hWnd : 0, nullptr, 0);
}

void CMainFrame::OnAppAbout() { PrevApp().ShowAboutBox(this); }

void CMainFrame::OnUpdateEngineCheck(CCmdUI* ui) {
  std::uint32_t check = 0, second = 0;
  KZGetCommandCheck(0, ui->m_nID, &check, &second, 0, 0);
  // Only the low 16 bits of the first value decide the check mark; the second value is ignored.
  ui->SetCheck((check & 0xFFFF) ? 1 : 0);
}

void CMainFrame::OnDropFiles(HDROP drop) {
  // The count query runs the loop from the last dropped file to the first.
  WORD count = static_cast<WORD>(DragQueryFile(drop, kDropFileCount, nullptr, 0));
  while (count > 0) {
    --count;
    // The whole path, however long: the engine would open a wrong file with a cut one.
    UINT length = DragQueryFile(drop, count, nullptr, 0);
    if (length == 0) continue;
    std::string path(length + 1, '\0');
    // The length excludes the terminator, so the buffer holds length + 1 characters. Resizing to
    // the copied count drops the terminator: "C:\a.kzf" gives 8, a buffer of 9, and then 8 again.
    path.resize(DragQueryFile(drop, count, path.data(), length + 1));
    if (path.empty()) continue;
    std::string text = "/o " + path;
    QORKZQ32EntryPoint(m_hWnd, 0, text.c_str(), 0);
  }
  // This releases the drop handle after every file has been sent.
  DragFinish(drop);
}

void CMainFrame::OnOpenJobFile() { PrevApp().OpenJobFile(this, GetWindowText()); }

void CMainFrame::OnUpdateOpenJobFile(CCmdUI* ui) {
  ui->Enable(kzTrue(KZCommandDisabled(0, 0, kCmdOpenJob, PrevApp().m_options.data(), 0)) ? FALSE : TRUE);
}

void CMainFrame::OnUpdateAppExit(CCmdUI* ui) { ui->Enable(PrevApp().m_nCloseLock == 0 ? TRUE : FALSE); }

void CMainFrame::OnKeyDown(UINT vk, UINT, UINT) {
  if (vk == VK_ESCAPE) {
    // CloseWindow minimizes the frame; it does not destroy it.
    CloseWindow();
    return;
  }
  Default();
}

BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (wParam == ID_APP_EXIT) {
    // Exit destroys the frame at once; while the close lock is above 0, OnUpdateAppExit keeps the
    // Exit item grey.
    DestroyWindow();
    return TRUE;
  }
  // These two commands are swallowed here, so no handler receives them.
  if (wParam == kCmdZoomReport || wParam == kCmdEngineLog) return TRUE;
  return CMDIFrameWnd::OnCommand(wParam, lParam);
}

LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Returning 0 tells Windows the close was handled, so the frame stays open.
  if (msg == WM_SYSCOMMAND && wParam == SC_CLOSE && PrevApp().m_nCloseLock > 0) return 0;
  return CMDIFrameWnd::WindowProc(msg, wParam, lParam);
}

}  // namespace print::preview
