/*
 * Runs the form view inside a preview frame and connects it to the engine. OnCreate attaches the
 * window to the engine and tells the frame its handle. The first show forwards WM_INITDIALOG to
 * PreviewDlgHook, and kMsgPreviewReady, caught in DefWindowProc, stores the engine's handle
 * m_hPreview. The zoom, view-mode, command-state and reload calls then pass that handle. Engine
 * reports of page and zoom arrive as WM_COMMAND and update the status-bar panes, only while this
 * view is the active one, and the frame's zoom box. Commands go to PreviewDlgHook or a KZ call,
 * and most ask KZCommandDisabled whether they are enabled, through EngineQueryFor.
 */
#include "print/preview/prevview.h"

#include <cstdio>
#include <cstring>

#include "print/engine/kz.h"
#include "print/engine/preview_records.h"
#include "print/preview/mainfrm.h"
#include "print/preview/pagenr.h"
#include "print/preview/qorctl2.h"
#include "print/preview/selprint.h"

namespace print::preview {

namespace engine = print::engine;
using print::engine::PreviewCopyData;

namespace {

// Holds the print guard for the time of one request, released on every way out.
class PrintGuard {
 public:
  // Sets the flag on construction and clears it in the destructor, so a return or exception inside
  // the request always frees it.
  explicit PrintGuard(BOOL& flag) : flag_(flag) { flag_ = TRUE; }
  ~PrintGuard() { flag_ = FALSE; }
  PrintGuard(const PrintGuard&) = delete;
  PrintGuard& operator=(const PrintGuard&) = delete;

 private:
  BOOL& flag_;
};

CMainFrame* mainFrame() {
  CMainFrame* main = PrevApp().m_pMainFrame;
  return main && main->m_hWnd ? main : nullptr;
}
}  // namespace

IMPLEMENT_DYNCREATE(CPrevView, CFormView)

WIN_BEGIN_MESSAGE_MAP(CPrevView, CFormView)
  .onShowWindow(&CPrevView::OnShowWindow)
  .onCreate(&CPrevView::OnCreate)
  .onWindowPosChanged(&CPrevView::OnWindowPosChanged)
  .onCopyData(&CPrevView::OnCopyData)
  .notify(TCN_SELCHANGE, kTabControlId, &CPrevView::OnSelChangeTab)
  .command(kCmdGotoPageDialog, &CPrevView::OnGotoPage)
  .update(kCmdGotoPageDialog, &CPrevView::OnUpdateAlways)
  .command(kCmdZoomIn, &CPrevView::OnZoom1112)
  .update(kCmdZoomIn, &CPrevView::OnUpdateEngine)
  .command(kCmdZoomOut, &CPrevView::OnZoom1113)
  .update(kCmdZoomOut, &CPrevView::OnUpdateEngine)
  .commandRange(kCmdNextPage, kCmdPreviousPage, &CPrevView::OnHookCommand)
  .update(kCmdNextPage, &CPrevView::OnUpdateEngine)
  .update(kCmdPreviousPage, &CPrevView::OnUpdateEngine)
  .command(kCmdPrintCurrent, &CPrevView::OnPrintCurrent1116)
  .update(kCmdPrintCurrent, &CPrevView::OnUpdateEngine)
  .command(kCmdPrintAll, &CPrevView::OnPrintAll1117)
  .update(kCmdPrintAll, &CPrevView::OnUpdateEngine)
  .commandRange(kCmdFirstPage, kCmdLastPage, &CPrevView::OnHookCommand)
  .update(kCmdFirstPage, &CPrevView::OnUpdateEngine)
  .update(kCmdLastPage, &CPrevView::OnUpdateEngine)
  .command(kCmdGotoPage, &CPrevView::OnGotoPage)
  .update(kCmdGotoPage, &CPrevView::OnUpdateEngine)
  .command(kCmdRedraw, &CPrevView::OnRedraw1252)
  .update(kCmdRedraw, &CPrevView::OnUpdateEngine)
  .command(kCmdReloadJob, &CPrevView::OnReload1360)
  .update(kCmdReloadJob, &CPrevView::OnUpdateEngine)
  .command(kCmdCommandDialog, &CPrevView::OnCommandDialog1363)
  .update(kCmdCommandDialog, &CPrevView::OnUpdateEngine)
  .command(kCmdPrint, &CPrevView::OnPrint)
  .update(kCmdPrint, &CPrevView::OnUpdateEngine)
  .command(kCmdSaveJob, &CPrevView::OnSaveJob)
  .update(kCmdSaveJob, &CPrevView::OnUpdateEngine)
  .command(kCmdOpenJob, &CPrevView::OnOpenJob)
  .update(kCmdOpenJob, &CPrevView::OnUpdateEngine)
  .commandRange(kCmdFitPage, kCmdFitPage, &CPrevView::OnHookCommand)
  .update(kCmdFitPage, &CPrevView::OnUpdateAlways)
  .command(kCmdViewMode1, &CPrevView::OnViewMode5603)
  .update(kCmdViewMode1, &CPrevView::OnUpdateViewMode)
  .command(kCmdViewMode2, &CPrevView::OnViewMode5604)
  .update(kCmdViewMode2, &CPrevView::OnUpdateViewMode)
  .update(ID_APP_ABOUT, &CPrevView::OnUpdateEngine)
  .update(ID_FILE_CLOSE, &CPrevView::OnUpdateEngine)
  .update(kCmdHelp, &CPrevView::OnUpdateEngine)
  .command(ID_APP_EXIT, &CPrevView::OnExitNothing)
WIN_END_MESSAGE_MAP()

UINT EngineQueryFor(UINT command) {
  // Maps a command to the id that KZCommandDisabled is asked about: view mode 1 asks about view
  // mode 2, so both mode buttons share one answer; about, close and help ask their query ids; the
  // others ask about themselves.
  switch (command) {
    case kCmdGotoPageDialog:
    case kCmdFitPage: return 0;
    case kCmdViewMode1: return kCmdViewMode2;
    case ID_APP_ABOUT: return kQueryAbout;
    case ID_FILE_CLOSE: return kQueryClose;
    case kCmdHelp: return kQueryHelp;
    default: return command;
  }
}

void ReportJobNotSaved(const std::string& path) {
  // Used by CPrevDoc when a save finds no view window to pass the job to.
  AfxMessageBox("Der Druckauftrag konnte nicht unter \"" + path + "\" gespeichert werden.",
                MB_OK | MB_ICONEXCLAMATION);
}

CPrevView::CPrevView() : CFormView(kPreviewTemplateId) {}
CPrevView::~CPrevView() = default;

int CPrevView::OnCreate(CREATESTRUCT* cs) {
  if (CFormView::OnCreate(cs) == -1) return -1;
  // Attaches this view's window to the engine before anything else is forwarded to it.
  KZAttachPreview(0, m_hWnd, 0, 0);
  PrevApp().RemovePreviewMenuItems();
  // Lets the frame store this window as m_hViewWnd, the target of its zoom box.
  if (CFrameWnd* frame = GetParentFrame()) frame->SendMessage(kMsgViewWindow, 0, static_cast<LPARAM>(m_hWnd));
  return 0;
}

void CPrevView::OnShowWindow(BOOL show, UINT) {
  Default();
  // The engine sets its preview up once, when the view is first shown.
  if (show && !initForwarded_) {
    initForwarded_ = true;
    PreviewDlgHook(m_hWnd, WM_INITDIALOG, 0, 0);
  }
  // The removal is repeated on every show or hide, not just the first.
  PrevApp().RemovePreviewMenuItems();
}

void CPrevView::OnWindowPosChanged(WINDOWPOS*) {
  Default();
  if (m_hWnd) PreviewDlgHook(m_hWnd, WM_SIZE, 0, 0);
}

LRESULT CPrevView::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kMsgPreviewReady) return CFormView::DefWindowProc(msg, wParam, lParam);
  // The hook's answer becomes m_hPreview, the handle that the zoom, view-mode, command-state and
  // reload calls pass.
  m_hPreview = static_cast<DWORD>(PreviewDlgHook(m_hWnd, kMsgPreviewReady, 0, 0));
  std::uint32_t mainState = 0, childState = 0;
  KZGetWindowStates(m_hPreview, &mainState, &childState, 0, 0);
  // The main window is maximised or minimised as the engine reports; any other state leaves it as
  // it is.
  if (mainState == kWindowStateMaximized) PrevApp().ShowMainWindow(SW_SHOWMAXIMIZED);
  else if (mainState == kWindowStateMinimized) PrevApp().ShowMainWindow(SW_SHOWMINIMIZED);
  // The frame follows the child state the same way, and the view is repainted at once when that
  // state changed.
  if (childState == kWindowStateMaximized || childState == kWindowStateMinimized) {
    if (CWnd* frame = GetParent())
      frame->ShowWindow(childState == kWindowStateMaximized ? SW_SHOWMAXIMIZED : SW_SHOWMINIMIZED);
    if (m_hWnd) UpdateWindow();
  }
  KZPreviewReady(m_hPreview, 0, 0);
  return 1;
}

BOOL CPrevView::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The whole wParam is compared, so a command with a nonzero notification code falls to the base
  // class.
  switch (wParam) {
    case kCmdZoomChosen:
      // The frame sends the percent in lParam's low word, for example 200 from "200%".
      KZSetZoom(m_hPreview, 0, LOWORD(static_cast<std::uintptr_t>(lParam)), 0, 0);
      return TRUE;
    case kCmdPageReport:
      m_nCurrentPage = LOWORD(static_cast<std::uintptr_t>(lParam));
      // One report carries both values: an lParam of 0x000C0003 means page 3 of 12, shown as
      // "3/12".
      m_nPageCount = HIWORD(static_cast<std::uintptr_t>(lParam));
      ShowPageInfo();
      return TRUE;
    case kCmdZoomReport: {
      // A zero report stands for 100, and an unchanged percent returns at once, so the frame and
      // pane are told only of changes.
      WORD percent = lParam == 0 ? 100 : LOWORD(static_cast<std::uintptr_t>(lParam));
      if (percent == m_nZoom) return TRUE;
      m_nZoom = percent;
      if (CFrameWnd* frame = GetParentFrame()) frame->SendMessage(kMsgViewZoom, 0, percent);
      ShowZoomInfo();
      return TRUE;
    }
    case ID_APP_EXIT:
      DestroyWindow();
      return TRUE;
    default:
      return CFormView::OnCommand(wParam, lParam);
  }
}

LRESULT CPrevView::SendToPreviewControl(UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::windows::SendMessage(platform::windows::GetDlgItem(m_hWnd, kPreviewControlId), msg,
                                        wParam, lParam);
}

// The panes show the active preview: a view in the background (or one that a refused job leaves
// for a moment) keeps its values to itself until it is activated.
CMainFrame* CPrevView::paneOwner() const {
  CMainFrame* main = mainFrame();
  return main && main->GetActiveView() == this ? main : nullptr;
}

void CPrevView::ShowPageInfo() {
  char text[32];
  // Two WORD values need at most 11 characters, so the text always fits in 32.
  std::snprintf(text, sizeof text, "%d/%d", m_nCurrentPage, m_nPageCount);
  if (CMainFrame* main = paneOwner()) main->SetPaneText(kPanePage, text);
}

void CPrevView::ShowZoomInfo() {
  char text[32];
  std::snprintf(text, sizeof text, "%d%%", m_nZoom);
  if (CMainFrame* main = paneOwner()) main->SetPaneText(kPaneZoom, text);
}

void CPrevView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) {
  if (activate) {
    // Activation writes out the values held while the view was in the background, since paneOwner
    // lets only the active view write them.
    ShowPageInfo();
    ShowZoomInfo();
  }
  CFormView::OnActivateView(activate, activateView, deactiveView);
}

BOOL CPrevView::OnCopyData(CWnd*, COPYDATASTRUCT* cds) {
  PreviewCopyData rec(cds ? cds->lpData : nullptr, cds ? cds->cbData : 0);
  auto code = rec.code();
  if (code && *code == PreviewCopyData::kCodeAddTab) {
    auto number = rec.tabNumber();
    auto text = rec.tabText();
    // Tabs count from 1; a record without a number, or too short for its text, adds nothing.
    auto* tabs = dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(kTabControlId)));
    // Number 2 goes in at index 1, and the number itself is stored as the tab's lParam, which
    // OnSelChangeTab sends back to the control.
    if (number && *number != 0 && text && tabs) {
      TCITEM item;
      item.mask = TCIF_TEXT | TCIF_PARAM;
      item.pszText = text->c_str();
      item.lParam = *number;
      tabs->InsertItem(*number - 1, &item);
      SendToPreviewControl(kCtlTabInserted, 0, 0);
    }
  }
  return static_cast<BOOL>(Default());
}

void CPrevView::OnSelChangeTab(NMHDR*, LRESULT* result) {
  *result = 0;
  auto* tabs = dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(kTabControlId)));
  if (!tabs) return;
  WORD index = static_cast<WORD>(tabs->GetCurSel());
  TCITEM item;
  item.mask = TCIF_PARAM;
  tabs->GetItem(index, &item);
  // Sends the selected tab's stored record number, not its position, to the preview control.
  SendToPreviewControl(kCtlTabSelected, static_cast<WPARAM>(item.lParam), 0);
}

// --- commands ---------------------------------------------------------------------------------

void CPrevView::OnUpdateAlways(CCmdUI* ui) { ui->Enable(TRUE); }

void CPrevView::OnUpdateEngine(CCmdUI* ui) {
  UINT asked = EngineQueryFor(ui->m_nID);
  // Asked with the application's options; a true answer disables the command, and any other answer
  // enables it.
  bool disabled = engine::kzTrue(KZCommandDisabled(m_hWnd, m_hPreview, asked, PrevApp().m_options.data(), 0));
  ui->Enable(disabled ? FALSE : TRUE);
}

void CPrevView::OnUpdateViewMode(CCmdUI* ui) {
  OnUpdateEngine(ui);
  std::uint32_t mode = ui->m_nID == kCmdViewMode1 ? kViewOnePage : kViewTwoPages;
  // Checked only when the engine, asked, reports this button's mode.
  ui->SetCheck(KZViewMode(m_hWnd, m_hPreview, kViewModeAsk, mode, 0, 0) == mode ? 1 : 0);
}

void CPrevView::OnGotoPage() {
  CPageNrDlg dlg(nullptr);
  dlg.m_nPage = m_nCurrentPage;
  dlg.m_nMaxPage = m_nPageCount;
  if (dlg.DoModal() != IDOK) return;
  // The page, already held to 1..count by the dialog, goes to the hook as kCmdGotoPage with the
  // page in lParam.
  PreviewDlgHook(m_hWnd, WM_COMMAND, kCmdGotoPage, static_cast<LPARAM>(dlg.m_nPage));
}

void CPrevView::OnZoom1112() {
  KZZoomCommand1112(m_hPreview, 0, platform::windows::GetDlgItem(m_hWnd, kPreviewControlId), 0);
}

void CPrevView::OnZoom1113() {
  KZZoomCommand1113(m_hPreview, 0, platform::windows::GetDlgItem(m_hWnd, kPreviewControlId), 0);
}

void CPrevView::OnHookCommand(UINT id) { PreviewDlgHook(m_hWnd, WM_COMMAND, id, 0); }

void CPrevView::PrintOnCurrentPrinter(UINT command, const std::string& printer) {
  // A print request made while another runs on this view is dropped.
  if (m_bPrinting) return;
  PrintGuard guard(m_bPrinting);
  // The printer name is passed as a pointer into the caller's string, which stays valid until the
  // hook returns.
  PreviewDlgHook(m_hWnd, WM_COMMAND, command, reinterpret_cast<LPARAM>(printer.c_str()));
}

// Each passes a copy of m_strLastPrinter, so the pointer the hook gets does not point into the
// member.
void CPrevView::OnPrintCurrent1116() { PrintOnCurrentPrinter(kCmdPrintCurrent, std::string(m_strLastPrinter)); }
void CPrevView::OnPrintAll1117() { PrintOnCurrentPrinter(kCmdPrintAll, std::string(m_strLastPrinter)); }

void CPrevView::OnRedraw1252() {
  platform::windows::InvalidateRect(platform::windows::GetDlgItem(m_hWnd, kPreviewControlId), nullptr, TRUE);
}

void CPrevView::OnReload1360() { KZPreviewCommand1360(m_hPreview, m_hWnd, 0, 0); }

void CPrevView::OnCommandDialog1363() {
  engine::CommandDialogBlock block(m_hPreview);
  KZCommandDialog(m_hWnd, block.bytes.data(), 0);
  OnRedraw1252();
}

void CPrevView::OnPrint() {
  CSelPrintDlg dlg(nullptr);
  if (m_strLastPrinter.empty()) {
    char buffer[kCurrentPrinterBufferSize] = {};
    // The control is asked for the current printer only while none is remembered; strnlen keeps
    // the copy inside the buffer even without a terminator.
    SendToPreviewControl(kCtlCurrentPrinter, reinterpret_cast<WPARAM>(buffer), 0);
    if (buffer[0] != 0) m_strLastPrinter.assign(buffer, strnlen(buffer, sizeof buffer));
  }
  dlg.m_strPrinter = m_strLastPrinter;
  HINSTANCE instance = PrevApp().m_hInstance;
  HWND self = m_hWnd;
  // Opened with 1 before the dialog and closed with 0 after it on every path, OK or not.
  KZModalScope(instance, 1, 0, 0);
  // A window destroyed while the dialog was open prints nothing.
  if (dlg.DoModal() == IDOK && IsWindow(self)) {
    m_strLastPrinter = StripPrinterBrackets(dlg.m_strPrinter);
    // Mode 0 prints all pages, 1 the current one and 2 the pages typed in the dialog; any other
    // mode does nothing.
    switch (dlg.m_nMode) {
      case 0: PrintOnCurrentPrinter(kCmdPrintAll, m_strLastPrinter); break;
      case 1: PrintOnCurrentPrinter(kCmdPrintCurrent, m_strLastPrinter); break;
      case 2:
        PreviewDlgHook(m_hWnd, kHookPrintRange, reinterpret_cast<WPARAM>(dlg.m_strPages.c_str()),
                       reinterpret_cast<LPARAM>(m_strLastPrinter.c_str()));
        break;
      default: break;
    }
  }
  KZModalScope(instance, 0, 0, 0);
}

void CPrevView::OnSaveJob() {
  char extension[100] = ".kzf";
  engine::JobDialogParams params(m_hWnd, extension);
  std::string text = GetWindowText();
  std::string caption = ResourceString(kStringJobDialogCaption);
  char path[kJobPathBufferSize] = {};
  // A cancelled dialog returns here, and nothing is saved.
  if (!engine::kzTrue(KZSaveJobDialog(text.c_str(), caption.c_str(), path, 0, params.data()))) return;
  // A path that JobPathFits rejects is dropped without a message.
  if (!JobPathFits(path, sizeof path)) return;
  SaveJob(path);  // a failure is the engine's to report
}

void CPrevView::OnOpenJob() { PrevApp().OpenJobFile(this, GetWindowText()); }

void CPrevView::OnViewMode5603() { KZViewMode(m_hWnd, m_hPreview, kViewModeSet, kViewOnePage, 0, 0); }
void CPrevView::OnViewMode5604() { KZViewMode(m_hWnd, m_hPreview, kViewModeSet, kViewTwoPages, 0, 0); }

bool CPrevView::SaveJob(const std::string& path) {
  // Any nonzero hook answer counts as saved, and CPrevDoc::OnSaveDocument turns this into its TRUE
  // or FALSE.
  return PreviewDlgHook(m_hWnd, kHookSaveJob, 0, reinterpret_cast<LPARAM>(path.c_str())) != 0;
}

}  // namespace print::preview
