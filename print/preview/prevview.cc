#include "print/preview/prevview.h"

#include <cstdio>

#include "print/engine/kz.h"
#include "print/engine/messages.h"
#include "print/engine/preview_records.h"
#include "print/preview/mainfrm.h"
#include "print/preview/qorctl2.h"

namespace print::preview {

namespace engine = print::engine;
using print::engine::PreviewCopyData;

namespace {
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
  .notify(TCN_SELCHANGE, engine::kTabControlId, &CPrevView::OnSelChangeTab)
WIN_END_MESSAGE_MAP()

CPrevView::CPrevView() : CFormView(kPreviewTemplateId) {}
CPrevView::~CPrevView() = default;

int CPrevView::OnCreate(CREATESTRUCT* cs) {
  if (CFormView::OnCreate(cs) == -1) return -1;
  KZAttachPreview(0, m_hWnd, 0, 0);
  PrevApp().RemovePreviewMenuItems();
  if (CFrameWnd* frame = GetParentFrame()) frame->SendMessage(engine::kMsgViewWindow, 0, static_cast<LPARAM>(m_hWnd));
  return 0;
}

void CPrevView::OnShowWindow(BOOL show, UINT) {
  Default();
  // The engine sets its preview up once, when the view is first shown.
  if (show && !initForwarded_) {
    initForwarded_ = true;
    PreviewDlgHook(m_hWnd, WM_INITDIALOG, 0, 0);
  }
  PrevApp().RemovePreviewMenuItems();
}

void CPrevView::OnWindowPosChanged(WINDOWPOS*) {
  Default();
  if (m_hWnd) PreviewDlgHook(m_hWnd, WM_SIZE, 0, 0);
}

LRESULT CPrevView::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != engine::kMsgPreviewReady) return CFormView::DefWindowProc(msg, wParam, lParam);
  m_hPreview = static_cast<DWORD>(PreviewDlgHook(m_hWnd, engine::kMsgPreviewReady, 0, 0));
  std::uint32_t mainState = 0, childState = 0;
  KZGetWindowStates(m_hPreview, &mainState, &childState, 0, 0);
  if (mainState == 1) PrevApp().ShowMainWindow(SW_SHOWMAXIMIZED);
  else if (mainState == 2) PrevApp().ShowMainWindow(SW_SHOWMINIMIZED);
  if (childState == 1 || childState == 2) {
    if (CWnd* frame = GetParent()) frame->ShowWindow(childState == 1 ? SW_SHOWMAXIMIZED : SW_SHOWMINIMIZED);
    if (m_hWnd) UpdateWindow();
  }
  KZPreviewReady(m_hPreview, 0, 0);
  return 1;
}

BOOL CPrevView::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case engine::kCmdZoomChosen:
      KZSetZoom(m_hPreview, 0, LOWORD(static_cast<std::uintptr_t>(lParam)), 0, 0);
      return TRUE;
    case engine::kCmdPageReport:
      m_nCurrentPage = LOWORD(static_cast<std::uintptr_t>(lParam));
      m_nPageCount = HIWORD(static_cast<std::uintptr_t>(lParam));
      ShowPageInfo();
      return TRUE;
    case engine::kCmdZoomReport: {
      WORD percent = lParam == 0 ? 100 : LOWORD(static_cast<std::uintptr_t>(lParam));
      if (percent == m_nZoom) return TRUE;
      m_nZoom = percent;
      if (CFrameWnd* frame = GetParentFrame()) frame->SendMessage(engine::kMsgViewZoom, 0, percent);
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
  return platform::windows::SendMessage(platform::windows::GetDlgItem(m_hWnd, engine::kPreviewControlId), msg,
                                        wParam, lParam);
}

void CPrevView::ShowPageInfo() {
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", m_nCurrentPage, m_nPageCount);
  if (CMainFrame* main = mainFrame()) main->SetPaneText(kPanePage, text);
}

void CPrevView::ShowZoomInfo() {
  char text[32];
  std::snprintf(text, sizeof text, "%d%%", m_nZoom);
  if (CMainFrame* main = mainFrame()) main->SetPaneText(kPaneZoom, text);
}

void CPrevView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) {
  if (activate) {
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
    auto* tabs = dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(engine::kTabControlId)));
    if (number && *number != 0 && text && tabs) {
      TCITEM item;
      item.mask = TCIF_TEXT | TCIF_PARAM;
      item.pszText = text->c_str();
      item.lParam = *number;
      tabs->InsertItem(*number - 1, &item);
      SendToPreviewControl(engine::kCtlTabInserted, 0, 0);
    }
  }
  return static_cast<BOOL>(Default());
}

void CPrevView::OnSelChangeTab(NMHDR*, LRESULT* result) {
  *result = 0;
  auto* tabs = dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(engine::kTabControlId)));
  if (!tabs) return;
  WORD index = static_cast<WORD>(tabs->GetCurSel());
  TCITEM item;
  item.mask = TCIF_PARAM;
  tabs->GetItem(index, &item);
  SendToPreviewControl(engine::kCtlTabSelected, static_cast<WPARAM>(item.lParam), 0);
}

bool CPrevView::SaveJob(const std::string& path) {
  return PreviewDlgHook(m_hWnd, engine::kHookSaveJob, 0, reinterpret_cast<LPARAM>(path.c_str())) != 0;
}

}  // namespace print::preview
