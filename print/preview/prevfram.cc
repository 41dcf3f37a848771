/*
 * Builds and runs the frame of one preview window. OnCreate fills the toolbar from the engine's
 * button list, puts a combo box in the zoom command's slot and fills it from the table that the
 * engine's zoom setting picks. The view registers its window through kMsgViewWindow; zoom rows
 * chosen in the box then go to that window as WM_COMMAND, and its kMsgViewZoom reports move the
 * selection back. A close-lock counter, set at the first paint and by engine records in
 * OnCopyData, makes WindowProc refuse SC_CLOSE while it is above zero.
 */
#include "print/preview/prevfram.h"

#include "print/engine/kz.h"
#include "print/engine/preview_toolbar.h"
#include "print/preview/mainfrm.h"
#include "print/preview/qorctl2.h"

namespace print::preview {

using print::engine::PreviewCopyData;
using print::engine::PreviewOptions;

namespace {

// The first row of every table, labelled "Breite", also carries 100, so a zoom report of 100
// selects it rather than the "100%" row; the empty row with percent 0 ends each table.
const ZoomEntry kZoomTable1[] = {
    {"Breite", 100},
    {"25%", 25}, {"50%", 50}, {"100%", 100}, {"200%", 200}, {"400%", 400}, {"800%", 800},
    {"1600%", 1600},
    {"", 0},
};
const ZoomEntry kZoomTable2[] = {
    {"Breite", 100},
    {"20%", 20}, {"30%", 30}, {"40%", 40}, {"50%", 50}, {"60%", 60}, {"70%", 70}, {"80%", 80},
    {"90%", 90}, {"100%", 100}, {"110%", 110}, {"120%", 120}, {"130%", 130}, {"140%", 140},
    {"150%", 150}, {"160%", 160}, {"170%", 170}, {"180%", 180}, {"190%", 190}, {"200%", 200},
    {"250%", 250}, {"300%", 300}, {"350%", 350}, {"400%", 400}, {"450%", 450}, {"500%", 500},
    {"600%", 600}, {"700%", 700}, {"800%", 800}, {"900%", 900}, {"1000%", 1000}, {"1100%", 1100},
    {"1200%", 1200}, {"1300%", 1300}, {"1400%", 1400}, {"1500%", 1500}, {"1600%", 1600},
    {"", 0},
};
const ZoomEntry kZoomTable3[] = {
    {"Breite", 100},
    {"25%", 25}, {"50%", 50}, {"75%", 75}, {"100%", 100}, {"125%", 125}, {"150%", 150},
    {"175%", 175}, {"200%", 200}, {"250%", 250}, {"300%", 300}, {"350%", 350}, {"400%", 400},
    {"450%", 450}, {"500%", 500}, {"600%", 600}, {"700%", 700}, {"800%", 800}, {"900%", 900},
    {"1000%", 1000}, {"1100%", 1100}, {"1200%", 1200}, {"1300%", 1300}, {"1400%", 1400},
    {"1500%", 1500}, {"1600%", 1600},
    {"", 0},
};

constexpr int kZoomSeparatorWidth = 80;
// Added to the box's height so the dropped list has room below the toolbar.
constexpr int kZoomDropDownHeight = 198;

// The application's main frame, or null when there is none or its window does not exist.
CMainFrame* mainFrame() {
  CMainFrame* main = PrevApp().m_pMainFrame;
  return main && main->m_hWnd ? main : nullptr;
}

}  // namespace

// For example, setting 3 gives kZoomTable3, while 0, 1, 4 or a negative value give kZoomTable1.
const ZoomEntry* ZoomTableFor(int setting) {
  switch (setting) {
    case 2: return kZoomTable2;
    case 3: return kZoomTable3;
    default: return kZoomTable1;
  }
}

int ZoomTableRows(const ZoomEntry* table) {
  int n = 0;
  while (table && table[n].nPercent != 0) ++n;
  return n;
}

IMPLEMENT_DYNCREATE(CPrevFram, CMDIChildWnd)

WIN_BEGIN_MESSAGE_MAP(CPrevFram, CMDIChildWnd)
  .onCreate(&CPrevFram::OnCreate)
  .onSize(&CPrevFram::OnSize)
  .command(kCmdEngineLog, &CPrevFram::OnNothing)
  .update(kCmdEngineLog, &CPrevFram::OnUpdateNothing)
  .onPaint(&CPrevFram::OnPaint)
  .onCopyData(&CPrevFram::OnCopyData)
WIN_END_MESSAGE_MAP()

CPrevFram::CPrevFram() {
  for (TBBUTTON& b : m_buttons) b = TBBUTTON{};
}

CPrevFram::~CPrevFram() = default;

WORD CPrevFram::AddToolButton(UINT command, DWORD option, BOOL checked) {
  if (m_nButtons >= kMaxButtons) return m_nButtons;
  TBBUTTON& b = m_buttons[m_nButtons];
  b.idCommand = static_cast<int>(command);
  b.fsState = option ? TBSTATE_INDETERMINATE : TBSTATE_ENABLED;
  if (checked) b.fsState |= TBSTATE_CHECKED;
  b.fsStyle = TBSTYLE_BUTTON;
  // Each button adds one image taken by its command number and keeps the index returned.
  b.iBitmap = m_toolBar.GetToolBarCtrl().AddBitmap(1, command);
  b.dwData = 0;
  return ++m_nButtons;
}

WORD CPrevFram::AddToolSeparator() {
  if (m_nButtons >= kMaxButtons) return m_nButtons;
  TBBUTTON& b = m_buttons[m_nButtons];
  b = TBBUTTON{};
  b.fsStyle = TBSTYLE_SEP;
  b.fsState = TBSTATE_ENABLED;
  return ++m_nButtons;
}

int CPrevFram::OnCreate(CREATESTRUCT* cs) {
  if (CMDIChildWnd::OnCreate(cs) == -1) return -1;
  // These options decide only which buttons start greyed; the locks at the first paint read the
  // engine's options afresh.
  m_options = EngineOptions();

  m_nButtons = 0;
  for (TBBUTTON& b : m_buttons) b = TBBUTTON{};
  if (!m_toolBar.CreateEx(this, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR)) return -1;
  m_toolBar.SetSizes(27, 26, 20, 20);
  for (const print::engine::ToolButton& b : print::engine::kPreviewToolbar) {
    if (b.command == 0) AddToolSeparator();
    else AddToolButton(b.command, m_options.option(b.greyOption), b.checked ? TRUE : FALSE);
  }
  m_toolBar.GetToolBarCtrl().AddButtons(m_nButtons, m_buttons);
  m_toolBar.SetBarStyle(m_toolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
  m_toolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_toolBar);
  m_toolBar.GetToolBarCtrl().CheckButton(kCmdViewMode1, TRUE);
  m_toolBar.GetToolBarCtrl().CheckButton(kCmdViewMode2, FALSE);

  int index = m_toolBar.CommandToIndex(kCmdZoomChosen);
  // The zoom command's button becomes a separator 80 wide, whose rectangle the combo box then
  // takes.
  if (index >= 0) m_toolBar.SetButtonInfo(index, kCmdZoomChosen, TBBS_SEPARATOR, kZoomSeparatorWidth);
  int at = 0;
  while (at < m_toolBar.GetCount() && m_toolBar.GetItemID(at) != kCmdZoomChosen) ++at;
  RECT rect;
  m_toolBar.GetItemRect(at, &rect);
  rect.bottom += kZoomDropDownHeight;
  if (!m_toolBar.m_zoomCombo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL | CBS_HASSTRINGS,
                                    rect, &m_toolBar, kCmdZoomChosen)) {
    Trace("Failed to create combo-box");
    // Without a zoom box the frame still opens; m_pZoomTable stays null, so OnCommand and
    // kMsgViewZoom leave the zoom alone.
    FillMdiArea();
    return 0;
  }
  m_toolBar.m_zoomCombo.ShowWindow(SW_SHOW);

  std::uint8_t setting[2] = {0, 0};
  int value = 1;
  const auto& zoomTable = kSettingZoomTable;
  // Without a stored setting, value stays 1 and gives the first table; a stored 2 gives
  // kZoomTable2.
  if (print::engine::kzTrue(KZGetSetting(zoomTable.a, zoomTable.b, zoomTable.c, setting, 2, 0, 0)))
    value = print::engine::readU16(setting);
  m_pZoomTable = ZoomTableFor(value);
  for (const ZoomEntry* row = m_pZoomTable; row->nPercent != 0; ++row) m_toolBar.m_zoomCombo.AddString(row->szText);
  // Starts on the first row whatever zoom the view has, until a kMsgViewZoom report selects
  // another row.
  m_toolBar.m_zoomCombo.SetCurSel(0);
  FillMdiArea();
  return 0;
}

void CPrevFram::FillMdiArea() {
  CWnd* client = GetParent();
  if (!client) return;
  RECT area, r;
  client->GetClientRect(&area);
  GetWindowRect(&r);
  // Stretches from the frame's top left to the area's bottom right: an area of 1000x700 with the
  // frame at (40, 30) and 600x400 gives 960x670.
  int width = area.Width() - r.left, height = area.Height() - r.top;
  if (width < r.Width() || height < r.Height()) return;  // never smaller than its place in the area
  MoveWindow(r.left, r.top, width, height, TRUE);
}

void CPrevFram::OnSize(UINT, int, int) {
  Default();
  // Each resize goes to PreviewDlgHook as WM_SIZE with zero arguments, after the default handling
  // has sized the frame.
  if (m_hWnd) PreviewDlgHook(m_hWnd, WM_SIZE, 0, 0);
}

void CPrevFram::OnPaint() {
  // Taken before the early return so that every paint, not only the first, is answered with a
  // paint DC.
  CPaintDC dc(this);
  if (!m_bFirstPaint) return;
  m_bFirstPaint = FALSE;
  PreviewOptions block = EngineOptions();
  if (CMainFrame* main = mainFrame())
    main->SetMenuLock(PreviewCopyData::kItemMainCloseLock, block.option(PreviewOptions::kFrameLocksMain));
  SetFrameLock(block.option(PreviewOptions::kLockAtFirstPaint));
}

void CPrevFram::SetFrameLock(DWORD flag) {
  CMenu* sys = GetSystemMenu(FALSE);
  if (flag) {
    sys->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
    // Counted, not just flagged: two locks need two unlocks before WindowProc lets SC_CLOSE
    // through again; the count stops at 0xFFFF and at 0.
    if (m_nCloseLock < 0xFFFF) ++m_nCloseLock;
  } else {
    sys->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    if (m_nCloseLock > 0) --m_nCloseLock;
  }
}

BOOL CPrevFram::OnCopyData(CWnd*, COPYDATASTRUCT* cds) {
  // A null COPYDATASTRUCT is read as an empty record, and a record with no code is switched on as
  // 0.
  PreviewCopyData rec(cds ? cds->lpData : nullptr, cds ? cds->cbData : 0);
  auto code = rec.code();
  switch (code ? *code : 0) {
    case PreviewCopyData::kCodeLock: {
      auto item = rec.lockItem();
      auto flag = rec.lockFlag();
      // A lock record lacking its item or flag changes nothing, and items other than the two close
      // locks are ignored.
      if (!item || !flag) break;
      if (*item == PreviewCopyData::kItemMainCloseLock) {
        if (CMainFrame* main = mainFrame()) main->SetMenuLock(*item, *flag);
      } else if (*item == PreviewCopyData::kItemFrameCloseLock) {
        SetFrameLock(*flag);
      }
      break;
    }
    case PreviewCopyData::kCodeShow: {
      auto show = rec.showRequest();
      if (!show) break;
      int state = *show == PreviewCopyData::kShowMaximized   ? SW_SHOWMAXIMIZED
                  : *show == PreviewCopyData::kShowMinimized ? SW_SHOWMINIMIZED
                  : *show == PreviewCopyData::kShowNormal    ? SW_SHOWNORMAL
                                                             : -1;
      if (state >= 0) {
        ShowWindow(state);
        UpdateWindow();
        // Shown normal or maximised, the window comes to the front with the keys; minimised, it
        // hands them on.
        if (state != SW_SHOWMINIMIZED && m_hWnd) MDIActivate();
      }
      break;
    }
    case PreviewCopyData::kCodeOptions: {
      auto sub = rec.optionSubCode();
      if (!sub) break;
      PreviewOptions& options = PrevApp().m_options;
      if (*sub == PreviewCopyData::kSubCodeSomeOptions) {
        rec.applySomeOptions(options);
      } else {
        // The record carries the application's options back to its sender, when it has room.
        print::engine::writeOptionImage(cds->lpData, cds->cbData, options);
      }
      break;
    }
    case PreviewCopyData::kCodeNudgeCursor: {
      POINT p;
      if (GetCursorPos(&p)) SetCursorPos(p.x + 1, p.y);
      break;
    }
    default:
      break;
  }
  // Every record, handled or not, is passed on to the default handling, and its answer is
  // returned.
  return static_cast<BOOL>(Default());
}

BOOL CPrevFram::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kCmdZoomChosen && HIWORD(wParam) == CBN_SELCHANGE) {
    int sel = m_toolBar.m_zoomCombo.GetCurSel();
    // The index is checked against the table: with kZoomTable1, row 3 sends 100 for "100%", and
    // row 0 sends 100 as well.
    if (m_pZoomTable && sel >= 0 && sel < ZoomTableRows(m_pZoomTable))
      platform::windows::SendMessage(m_hViewWnd, WM_COMMAND, kCmdZoomChosen, m_pZoomTable[sel].nPercent);
    return TRUE;
  }
  return CMDIChildWnd::OnCommand(wParam, lParam);
}

LRESULT CPrevFram::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && LOWORD(wParam) == ID_APP_EXIT) {
    // Destroys the frame directly, so an exit command closes it even while the close lock is held.
    DestroyWindow();
    return 0;
  }
  if (msg == kMsgViewWindow) {
    // Stored from the view's OnCreate; until then zoom choices are sent to a null window handle.
    m_hViewWnd = static_cast<HWND>(lParam);
  } else if (msg == kMsgViewZoom) {
    if (m_pZoomTable && m_toolBar.m_zoomCombo.m_hWnd) {
      // Selects the first row with that percent: 100 selects row 0, "Breite"; a percent found in
      // no row leaves the selection unchanged.
      for (int row = 0; m_pZoomTable[row].nPercent != 0; ++row)
        if (static_cast<LPARAM>(m_pZoomTable[row].nPercent) == lParam) {
          m_toolBar.m_zoomCombo.SetCurSel(row);
          break;
        }
    }
  } else if (msg == WM_SYSCOMMAND && wParam == SC_CLOSE && m_nCloseLock > 0) {
    // Swallows SC_CLOSE while any lock is counted, so the base class never sees it.
    return 0;
  }
  return CMDIChildWnd::WindowProc(msg, wParam, lParam);
}

}  // namespace print::preview
