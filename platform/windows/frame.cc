#include "platform/windows/frame.h"

#include <algorithm>

#include "platform/windows/app.h"
#include "platform/windows/dialog.h"
#include "platform/windows/document.h"
#include "platform/windows/deferred_delete.h"
#include "platform/windows/resources.h"

namespace platform::windows {

namespace {
// The smallest place that arranging and squeezing leave a child where it tells no least size (a
// window that nothing draws).
constexpr POINT kSmallestPlace{200, 150};

// The least and whole sizes of a child (WM_GETMINMAXINFO); a least size of 0 is kSmallestPlace.
void SizesOf(CWnd* child, POINT* least, POINT* whole) {
  MINMAXINFO mmi;
  child->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  *least = mmi.ptMinTrackSize;
  if (least->x <= 0) least->x = kSmallestPlace.x;
  if (least->y <= 0) least->y = kSmallestPlace.y;
  whole->x = std::max(mmi.ptWholeSize.x, least->x);
  whole->y = std::max(mmi.ptWholeSize.y, least->y);
}

// `home` squeezed into `area`: it keeps its top left corner as far as the area leaves room there
// for `least`, and is cut at the area's right and bottom edges; only where that room is missing it
// moves left and up. So children cascaded one step apart stay apart.
RECT Squeezed(const RECT& home, const RECT& area, POINT least) {
  int w = std::min(home.Width(), area.Width()), h = std::min(home.Height(), area.Height());
  int keepW = std::min(w, static_cast<int>(least.x)), keepH = std::min(h, static_cast<int>(least.y));
  int x = std::clamp(home.left, area.left, area.right - keepW);
  int y = std::clamp(home.top, area.top, area.bottom - keepH);
  w = std::min(w, area.right - x);
  h = std::min(h, area.bottom - y);
  return RECT{x, y, x + w, y + h};
}

// The window inside an MDI frame that holds the child frames. When it becomes smaller, the
// children that are neither minimised nor maximised are squeezed inside it, so that their borders
// and scroll bars stay in sight; when it grows, they get their places back (CMDIChildWnd::FitChild).
class MdiClient : public CWnd {
 public:
  MdiClient() { autoDelete_ = true; }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    LRESULT r = CWnd::WindowProc(msg, wParam, lParam);
    if (msg == WM_SIZE && IsWindowVisible()) fitChildren();
    return r;
  }

 private:
  void fitChildren() {
    RECT area;
    GetClientRect(&area);
    if (area.Width() <= 0 || area.Height() <= 0) return;
    for (CWnd* c : GetChildren())
      if (auto* child = dynamic_cast<CMDIChildWnd*>(c)) child->FitChild(area);
  }
};

constexpr RECT kDefaultFrameRect{0, 0, 800, 600};
}  // namespace

// --- CFrameWnd --------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

WIN_BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  .onCreate(&CFrameWnd::OnCreate)
  .message(WM_INITMENUPOPUP, &CFrameWnd::OnInitMenuPopupMsg)
  .message(WM_CLOSE, &CFrameWnd::OnCloseMsg)
  .message(WM_DESTROY, &CFrameWnd::OnDestroyMsg)
WIN_END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() { autoDelete_ = true; }

bool CFrameWnd::loadResources(UINT resourceId, bool needMenu) {
  resourceId_ = resourceId;
  std::string s;
  if (LoadString(resourceId, s)) title_ = s.substr(0, s.find('\n'));
  menu_ = LoadMenu(resourceId);
  if (needMenu && !menu_) return false;
  if (const AcceleratorTable* a = LoadAccelerators(resourceId)) accel_ = *a;
  icon_ = LoadIcon(resourceId);
  return true;
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
  if (!loadResources(resourceId, true)) {
    Trace("frame: resource set " + std::to_string(resourceId) + " has no menu");
    return FALSE;
  }
  return Create(title_, style, parent, nullptr, context);
}

BOOL CFrameWnd::Create(const std::string& title, DWORD style, CWnd* parent, CMenu* menu, CCreateContext* context) {
  if (menu) menu_ = std::make_unique<CMenu>(*menu);
  title_ = title;
  addToTitle_ = (style & FWS_ADDTOTITLE) != 0;
  if (!CreateEx(nullptr, title, style & ~FWS_ADDTOTITLE, kDefaultFrameRect, parent, 0, context)) return FALSE;
  if (menu_) menu_->setOwner(m_hWnd, false);
  DrawMenuBar();
  return TRUE;
}

int CFrameWnd::OnCreate(CREATESTRUCT* cs) {
  auto* context = static_cast<CCreateContext*>(cs ? cs->lpCreateParams : nullptr);
  return OnCreateClient(cs, context) ? 0 : -1;
}

BOOL CFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext* context) {
  if (context && context->m_pNewViewClass) return CreateView(context) != nullptr;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
  CObject* o = context->m_pNewViewClass->CreateObject();
  auto* view = dynamic_cast<CWnd*>(o);
  if (!view) {
    delete o;
    Trace("frame: the view class cannot be created");
    return nullptr;
  }
  RECT client;
  GetClientRect(&client);
  // Views start hidden; once created they are placed in the frame and then shown.
  if (!view->CreateEx(nullptr, "", WS_CHILD, client, this, id, context)) {
    delete view;
    Trace("frame: the view could not be created");
    return nullptr;
  }
  HWND h = view->m_hWnd;
  view->MoveWindow(client);
  if (IsWindow(h)) view->ShowWindow(SW_SHOW);
  return IsWindow(h) ? view : nullptr;
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
  CView* old = activeView_;
  activeView_ = view;
  if (!notify || old == view) return;
  if (old) old->OnActivateView(FALSE, view, old);
  if (view) view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() const {
  CView* v = GetActiveView();
  return v ? v->GetDocument() : nullptr;
}

std::vector<CControlBar*> CFrameWnd::controlBars() const {
  std::vector<CControlBar*> out;
  for (CWnd* c : GetChildren())
    if (auto* b = dynamic_cast<CControlBar*>(c)) out.push_back(b);
  return out;
}

void CFrameWnd::ActivateFrame(int cmdShow) {
  if (cmdShow == -1) cmdShow = IsIconic() ? SW_RESTORE : SW_SHOW;
  ShowWindow(cmdShow);
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible) {
  if (!activeView_) {
    for (CWnd* c : GetChildren())
      if (auto* v = dynamic_cast<CView*>(c)) {
        SetActiveView(v, FALSE);
        break;
      }
  }
  for (CWnd* c : GetChildren())
    if (auto* v = dynamic_cast<CView*>(c)) v->OnInitialUpdate();
  if (!m_hWnd) return;
  if (makeVisible) {
    ActivateFrame();
    if (m_hWnd && activeView_) activeView_->OnActivateView(TRUE, activeView_, nullptr);
  }
  (void)doc;
  if (m_hWnd) OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CDocument* doc = GetActiveDocument();
  if (addToTitle && addToTitle_ && doc) SetWindowText(doc->GetTitle() + " - " + title_);
  else SetWindowText(title_);
}

BOOL CFrameWnd::OwnRoute(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  if (activeView_ && activeView_->OnCmdMsg(id, code, extra, info)) return TRUE;
  return CWnd::OnCmdMsg(id, code, extra, info);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  if (OwnRoute(id, code, extra, info)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(id, code, extra, info);
}

void CFrameWnd::UpdateMenu(CMenu* popup) {
  if (!popup) return;
  for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
    UINT id = popup->GetMenuItemID(i);
    if (id == 0 || id == MENU_FAILED) continue;  // separators and pop-ups
    int before = popup->GetMenuItemCount();
    CCmdUI ui;
    ui.m_nID = id;
    ui.m_nIndex = static_cast<UINT>(i);
    ui.m_pMenu = popup;
    ui.DoUpdate(this, TRUE);
    i += popup->GetMenuItemCount() - before;  // the recent-file list may add items
  }
}

void CFrameWnd::OnIdleUpdateCmdUI() {
  for (CControlBar* b : controlBars()) b->OnUpdateCmdUI(this, TRUE);
}

UINT CFrameWnd::TranslateAccelerator(UINT key, bool ctrl, bool shift, bool alt) const {
  for (const Accelerator& a : accel_)
    if (a.key == key && a.ctrl == ctrl && a.shift == shift && a.alt == alt) return a.command;
  return 0;
}

LRESULT CFrameWnd::OnInitMenuPopupMsg(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(static_cast<std::uintptr_t>(lParam)) == 0) UpdateMenu(reinterpret_cast<CMenu*>(wParam));
  return 0;
}

void CFrameWnd::OnClose() {
  // The frame's own view: an MDI main frame has none of its own (its children's documents close
  // with the application's documents below), so it never closes the active child's document twice.
  CDocument* doc = activeView_ ? activeView_->GetDocument() : nullptr;
  if (doc && !doc->CanCloseFrame(this)) return;
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    if (!doc && !app->SaveAllModified()) return;
    DeferDeletes defer;  // the documents stay valid until this frame is done with them
    app->CloseAllDocuments(FALSE);
    if (!m_hWnd) return;
    if (doc && doc->isClosed()) doc = nullptr;
  }
  if (doc && doc->autoDelete) {
    bool otherFrame = false;
    for (CView* v : doc->views())
      if (v->GetParentFrame() != this) otherFrame = true;
    if (!otherFrame) {
      doc->OnCloseDocument();
      return;
    }
    doc->PreCloseFrame(this);
  }
  DestroyWindow();
}

void CFrameWnd::OnDestroy() {
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    PostQuitMessage(0);
  }
}

// --- CMDIFrameWnd -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMDIFrameWnd, CFrameWnd)

WIN_BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
  .message(WM_INITMENUPOPUP, &CMDIFrameWnd::OnInitMenuPopupMdi)
  .command(ID_WINDOW_CASCADE, &CMDIFrameWnd::OnWindowCascade)
  .command(ID_WINDOW_TILE_HORZ, &CMDIFrameWnd::OnWindowTileHorz)
  .command(ID_WINDOW_TILE_VERT, &CMDIFrameWnd::OnWindowTileVert)
  .update(ID_WINDOW_CASCADE, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
  .update(ID_WINDOW_TILE_HORZ, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
  .update(ID_WINDOW_TILE_VERT, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
  .commandRange(kFirstChildCommand, kFirstChildCommand + kListedChildren - 1, &CMDIFrameWnd::OnWindowListChoice)
  .updateRange(kFirstChildCommand, kFirstChildCommand + kListedChildren - 1, &CMDIFrameWnd::OnUpdateWindowList)
WIN_END_MESSAGE_MAP()

namespace {
// The children to arrange, oldest first, each restored when it was maximised.
std::vector<CMDIChildWnd*> arrangeable(const CMDIFrameWnd& main) {
  std::vector<CMDIChildWnd*> out;
  for (CMDIChildWnd* c : main.children()) {
    if (c->IsIconic() || !c->isShown()) continue;
    if (c->IsZoomed()) c->ShowWindow(SW_RESTORE);
    out.push_back(c);
  }
  return out;
}

// The largest least and whole sizes among the children.
void SizesOf(const std::vector<CMDIChildWnd*>& kids, POINT* least, POINT* whole) {
  *least = POINT{};
  *whole = POINT{};
  for (CMDIChildWnd* c : kids) {
    POINT l, w;
    SizesOf(c, &l, &w);
    least->x = std::max(least->x, l.x);
    least->y = std::max(least->y, l.y);
    whole->x = std::max(whole->x, w.x);
    whole->y = std::max(whole->y, w.y);
  }
}

// Children overlapping from the top left corner of `area`, each 24 pixels further, `size` large,
// as many steps as the area has room for before they start again at the corner.
void Cascade(const std::vector<CMDIChildWnd*>& kids, const RECT& area, POINT size) {
  constexpr int kStep = 24;
  int room = std::max(std::min(area.Width() - size.x, area.Height() - size.y) / kStep, 0) + 1;
  int i = 0;
  for (CMDIChildWnd* c : kids) {
    int at = (i++ % room) * kStep;
    c->MoveWindow(area.left + at, area.top + at, size.x, size.y);
  }
}

// A tiling of n children in `lines` lines (rows or columns), the last n % lines lines holding one
// more than the others; `cell` is the size of the cells of the fullest lines.
struct Grid {
  int lines = 1;
  POINT cell;
};

Grid GridOf(int n, int lines, const RECT& area, bool rows) {
  int across = (n + lines - 1) / lines;  // children in the fullest line
  Grid g;
  g.lines = lines;
  g.cell.x = rows ? area.Width() / across : area.Width() / lines;
  g.cell.y = rows ? area.Height() / lines : area.Height() / across;
  return g;
}

void Place(const std::vector<CMDIChildWnd*>& kids, const Grid& g, const RECT& area, bool rows) {
  int n = static_cast<int>(kids.size()), at = 0;
  for (int line = 0; line < g.lines; ++line) {
    int inLine = n / g.lines + (line >= g.lines - n % g.lines ? 1 : 0);
    for (int k = 0; k < inLine; ++k, ++at) {
      int x, y, w, h;
      if (rows) {
        h = area.Height() / g.lines;
        w = area.Width() / inLine;
        x = k * w;
        y = line * h;
      } else {
        w = area.Width() / g.lines;
        h = area.Height() / inLine;
        x = line * w;
        y = k * h;
      }
      kids[static_cast<size_t>(at)]->MoveWindow(x, y, w, h);
    }
  }
}
}  // namespace

void CMDIFrameWnd::MDICascade() {
  CWnd* client = mdiClient();
  if (!client) return;
  RECT area;
  client->GetClientRect(&area);
  std::vector<CMDIChildWnd*> kids = arrangeable(*this);
  POINT least, whole;
  SizesOf(kids, &least, &whole);
  // Two thirds of the client, but no smaller than a child's whole size, as far as the client allows.
  int w = std::min(std::max({area.Width() * 2 / 3, static_cast<int>(whole.x)}), std::max(area.Width(), 1));
  int h = std::min(std::max({area.Height() * 2 / 3, static_cast<int>(whole.y)}), std::max(area.Height(), 1));
  // The active child last, on top.
  if (CMDIChildWnd* active = MDIGetActive()) {
    auto it = std::find(kids.begin(), kids.end(), active);
    if (it != kids.end()) std::rotate(it, it + 1, kids.end());
  }
  Cascade(kids, area, POINT{w, h});
}

void CMDIFrameWnd::MDITile(BOOL horizontal) {
  CWnd* client = mdiClient();
  if (!client) return;
  RECT area;
  client->GetClientRect(&area);
  std::vector<CMDIChildWnd*> kids = arrangeable(*this);
  int n = static_cast<int>(kids.size());
  if (n == 0 || area.Width() <= 0 || area.Height() <= 0) return;
  bool rows = horizontal != FALSE;
  POINT least, whole;
  SizesOf(kids, &least, &whole);
  auto holds = [](const Grid& g, POINT size) { return g.cell.x >= size.x && g.cell.y >= size.y; };
  // The grid nearest to a square one whose cells hold `size`; lines 0 when there is none.
  int square = 1;
  while (square * square < n) ++square;
  if ((square - 1) * square >= n) --square;
  auto nearest = [&](int count, POINT size) {
    Grid best;
    best.lines = 0;
    for (int lines = 1; lines <= count; ++lines) {
      Grid g = GridOf(count, lines, area, rows);
      if (holds(g, size) && (best.lines == 0 || std::abs(lines - square) < std::abs(best.lines - square))) best = g;
    }
    return best;
  };
  Grid g = nearest(n, whole);
  if (g.lines == 0) g = nearest(n, least);
  if (g.lines != 0) {
    Place(kids, g, area, rows);
    return;
  }
  // More children than cells of their least size fit: the grid of as many such cells as fit holds
  // the active child and those active last before it, in their order; the others are cascaded at
  // their least size over the grid.
  int across = std::max(static_cast<int>(area.Width() / std::max(least.x, 1)), 1);
  int down = std::max(static_cast<int>(area.Height() / std::max(least.y, 1)), 1);
  int fit = across * down;
  std::vector<CMDIChildWnd*> chosen;
  for (auto it = activeOrder_.rbegin(); it != activeOrder_.rend() && static_cast<int>(chosen.size()) < fit; ++it) {
    auto* c = dynamic_cast<CMDIChildWnd*>(FromHandle(*it));
    if (c && std::find(kids.begin(), kids.end(), c) != kids.end()) chosen.push_back(c);
  }
  for (CMDIChildWnd* c : kids)  // children never active yet, oldest first
    if (static_cast<int>(chosen.size()) < fit && std::find(chosen.begin(), chosen.end(), c) == chosen.end())
      chosen.push_back(c);
  std::vector<CMDIChildWnd*> tiled, rest;
  for (CMDIChildWnd* c : kids) (std::find(chosen.begin(), chosen.end(), c) != chosen.end() ? tiled : rest).push_back(c);
  Grid cells;
  cells.lines = rows ? down : across;
  Place(tiled, cells, area, rows);
  Cascade(rest, area, POINT{std::min(least.x, area.Width()), std::min(least.y, area.Height())});
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* ui) { ui->Enable(children().empty() ? FALSE : TRUE); }

BOOL CMDIFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext*) {
  auto* client = new MdiClient;
  RECT r;
  GetClientRect(&r);
  if (!client->CreateEx("mdiclient", "", WS_CHILD | WS_VISIBLE, r, this, AFX_IDW_PANE_FIRST)) {
    delete client;
    return FALSE;
  }
  m_hWndMDIClient = client->m_hWnd;
  return TRUE;
}

CWnd* CMDIFrameWnd::mdiClient() const { return FromHandle(m_hWndMDIClient); }

CMenu* CMDIFrameWnd::GetMenu() const {
  CMDIChildWnd* child = MDIGetActive();
  if (child && child->sharedMenu()) return child->sharedMenu();
  return menu_.get();
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
  auto* child = dynamic_cast<CMDIChildWnd*>(FromHandle(active_));
  if (maximized) *maximized = child && child->IsZoomed();
  return child;
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::children() const {
  std::vector<CMDIChildWnd*> out;
  if (CWnd* client = mdiClient())
    for (CWnd* c : client->GetChildren())
      if (auto* f = dynamic_cast<CMDIChildWnd*>(c)) out.push_back(f);
  return out;
}

namespace {
// Whether the keyboard focus lies in `w` or in one of its windows.
bool FocusWithin(const CWnd* w) {
  for (CWnd* f = CWnd::GetFocus(); f; f = f->GetParent())
    if (f == w) return true;
  return false;
}

// The active child's view gets the keyboard focus, unless the focus is in that child already (the
// user clicked a control of it, or the toolkit gave the focus back where it was).
void FocusChild(CMDIChildWnd* child) {
  CView* view = child ? child->GetActiveView() : nullptr;
  if (!view || FocusWithin(child)) return;
  view->SetFocus();
}
}  // namespace

void CMDIFrameWnd::MDIActivate(CWnd* w) {
  auto* child = dynamic_cast<CMDIChildWnd*>(w);
  HWND next = child ? child->m_hWnd : 0;
  if (next == active_) {
    FocusChild(child);
    return;
  }
  CMDIChildWnd* old = MDIGetActive();
  active_ = next;
  if (next) {
    std::erase(activeOrder_, next);
    activeOrder_.push_back(next);
  }
  if (old) {
    if (CView* v = old->GetActiveView()) v->OnActivateView(FALSE, child ? child->GetActiveView() : nullptr, v);
    old->SendMessage(WM_MDIACTIVATE, old->m_hWnd, next);
  }
  if (child) {
    if (child->sharedMenu()) child->sharedMenu()->setOwner(m_hWnd, false);
    child->SendMessage(WM_MDIACTIVATE, old ? old->m_hWnd : 0, next);
    if (CView* v = child->GetActiveView()) v->OnActivateView(TRUE, v, old ? old->GetActiveView() : nullptr);
  }
  notifyPeer(Aspect::Activation);
  // The maximised child hands its state on to the child that becomes active.
  if (old && old->IsZoomed() && child && !child->IsZoomed() && !child->IsIconic()) child->ShowWindow(SW_SHOWMAXIMIZED);
  DrawMenuBar();
  OnUpdateFrameTitle(TRUE);
  if (active_ == next) FocusChild(child);
  OnActiveChildChanged();
}

CMDIChildWnd* CMDIFrameWnd::nextToActivate(const CMDIChildWnd* leaving) const {
  for (auto it = activeOrder_.rbegin(); it != activeOrder_.rend(); ++it) {
    auto* c = dynamic_cast<CMDIChildWnd*>(FromHandle(*it));
    if (c && c != leaving && c->isShown() && !c->IsIconic()) return c;
  }
  // Children never active yet (made while others were), newest first.
  std::vector<CMDIChildWnd*> kids = children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (*it != leaving && (*it)->isShown() && !(*it)->IsIconic()) return *it;
  return nullptr;
}

CMDIChildWnd* CMDIFrameWnd::handOn(const CMDIChildWnd* leaving, bool wasMaximized) {
  CMDIChildWnd* next = nextToActivate(leaving);
  MDIActivate(next);
  if (next && wasMaximized && !next->IsZoomed()) next->ShowWindow(SW_SHOWMAXIMIZED);
  return next;
}

void CMDIFrameWnd::activeChildLeaves(CMDIChildWnd* child, bool wasMaximized) {
  if (!child || active_ != child->m_hWnd) return;
  handOn(child, wasMaximized);
}

void CMDIFrameWnd::MDINext(BOOL previous) {
  std::vector<CMDIChildWnd*> kids = children();
  if (kids.empty()) return;
  if (previous) std::reverse(kids.begin(), kids.end());
  auto at = std::find(kids.begin(), kids.end(), MDIGetActive());
  size_t start = at == kids.end() ? kids.size() - 1 : static_cast<size_t>(at - kids.begin());
  for (size_t i = 1; i <= kids.size(); ++i) {
    CMDIChildWnd* c = kids[(start + i) % kids.size()];
    if (c->isShown() && !c->IsIconic()) {
      MDIActivate(c);
      return;
    }
  }
}

LRESULT CMDIFrameWnd::OnInitMenuPopupMdi(WPARAM wParam, LPARAM lParam) {
  auto* popup = reinterpret_cast<CMenu*>(wParam);
  if (popup && HIWORD(static_cast<std::uintptr_t>(lParam)) == 0 &&
      (popup->GetMenuState(ID_WINDOW_CASCADE, MF_BYCOMMAND) != MENU_FAILED ||
       popup->GetMenuState(ID_WINDOW_TILE_HORZ, MF_BYCOMMAND) != MENU_FAILED))
    fillWindowList(popup);
  return OnInitMenuPopupMsg(wParam, lParam);
}

void CMDIFrameWnd::fillWindowList(CMenu* popup) const {
  // The old list and the separator before it go.
  for (int i = popup->GetMenuItemCount() - 1; i >= 0; --i) {
    UINT id = popup->GetMenuItemID(i);
    if (id < kFirstChildCommand || id >= kFirstChildCommand + kListedChildren) continue;
    popup->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
    if (i > 0 && popup->GetMenuItemID(i - 1) == 0) popup->DeleteMenu(static_cast<UINT>(i - 1), MF_BYPOSITION);
  }
  std::vector<CMDIChildWnd*> kids = listedChildren();
  if (kids.empty()) return;
  popup->AppendMenu(MF_SEPARATOR);
  for (int i = 0; i < static_cast<int>(kids.size()) && i < kListedChildren; ++i) {
    UINT flags = MF_STRING | (kids[static_cast<size_t>(i)] == MDIGetActive() ? MF_CHECKED : 0);
    popup->AppendMenu(flags, kFirstChildCommand + static_cast<UINT>(i),
                      "&" + std::to_string(i + 1) + " " + kids[static_cast<size_t>(i)]->GetWindowText());
  }
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::listedChildren() const {
  std::vector<CMDIChildWnd*> kids = children();
  std::erase_if(kids, [](CMDIChildWnd* c) { return !c->isShown(); });
  return kids;
}

void CMDIFrameWnd::OnWindowListChoice(UINT id) {
  std::vector<CMDIChildWnd*> kids = listedChildren();
  size_t index = id - kFirstChildCommand;
  if (index >= kids.size()) return;
  CMDIChildWnd* c = kids[index];
  if (c->IsIconic()) c->ShowWindow(SW_RESTORE);
  MDIActivate(c);
}

void CMDIFrameWnd::OnUpdateWindowList(CCmdUI* ui) { ui->Enable(TRUE); }

CView* CMDIFrameWnd::GetActiveView() const {
  CMDIChildWnd* child = MDIGetActive();
  return child ? child->GetActiveView() : activeView_;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  if (CMDIChildWnd* child = MDIGetActive())
    if (child->OwnRoute(id, code, extra, info)) return TRUE;
  return CFrameWnd::OnCmdMsg(id, code, extra, info);
}

void CMDIFrameWnd::OnIdleUpdateCmdUI() {
  CFrameWnd::OnIdleUpdateCmdUI();
  for (CMDIChildWnd* child : children()) child->OnIdleUpdateCmdUI();
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CMDIChildWnd* child = MDIGetActive();
  CDocument* doc = child && !child->IsZoomed() ? child->GetActiveDocument() : nullptr;
  if (addToTitle && addToTitle_ && doc) SetWindowText(title_ + " - " + doc->GetTitle());
  else SetWindowText(title_);
}

// --- CMDIChildWnd -----------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

WIN_BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
WIN_END_MESSAGE_MAP()

BOOL CMDIChildWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
  loadResources(resourceId, false);
  if (context && context->m_pNewDocTemplate) sharedMenu_ = context->m_pNewDocTemplate->sharedMenu();
  auto* main = dynamic_cast<CMDIFrameWnd*>(parent);
  if (!main) main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  if (!main || !main->mdiClient()) {
    Trace("MDI child: there is no MDI main window");
    return FALSE;
  }
  addToTitle_ = (style & FWS_ADDTOTITLE) != 0;
  int n = static_cast<int>(main->children().size()) % 8;
  RECT r{24 * n, 24 * n, 24 * n + 480, 24 * n + 360};
  RECT area;
  main->mdiClient()->GetClientRect(&area);
  // Moved, and made smaller where it is larger, so that it lies inside the area.
  if (area.Width() > 0 && area.Height() > 0) r = Squeezed(r, area, POINT{r.Width(), r.Height()});
  return CreateEx(nullptr, title_, (style & ~FWS_ADDTOTITLE) | WS_CHILD, r, main->mdiClient(), 0, context);
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
  CWnd* client = GetParent();
  return client ? dynamic_cast<CMDIFrameWnd*>(client->GetParent()) : nullptr;
}

BOOL CMDIChildWnd::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  if (OwnRoute(id, code, extra, info)) return TRUE;
  CMDIFrameWnd* main = GetMDIFrame();
  if (main && main->CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(id, code, extra, info);
}

LRESULT CMDIChildWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND h = m_hWnd;
  LRESULT r = CFrameWnd::WindowProc(msg, wParam, lParam);
  if (!IsWindow(h)) return r;
  if (msg == WM_WINDOWPOSCHANGED && fitting_ == 0 && showState() == SIZE_RESTORED) {
    GetWindowRect(&home_);
    hasHome_ = true;
  } else if (msg == WM_SHOWWINDOW && !wParam && !destroying_) {
    if (CMDIFrameWnd* main = GetMDIFrame()) main->activeChildLeaves(this, IsZoomed());
  }
  return r;
}

RECT CMDIChildWnd::homeRect() const {
  if (hasHome_) return home_;
  RECT r;
  GetWindowRect(&r);
  return r;
}

void CMDIChildWnd::FitChild(const RECT& area) {
  if (IsIconic() || IsZoomed()) return;
  POINT least, whole;
  SizesOf(this, &least, &whole);
  RECT place = Squeezed(homeRect(), area, least);
  RECT now;
  GetWindowRect(&now);
  if (place == now) return;
  ++fitting_;
  MoveWindow(place);
  --fitting_;
}

void CMDIChildWnd::MDIActivate() {
  if (CMDIFrameWnd* main = GetMDIFrame()) main->MDIActivate(this);
}

void CMDIChildWnd::ActivateFrame(int cmdShow) {
  // A child that comes up while the active one is maximised comes up maximised in its place.
  CMDIFrameWnd* main = GetMDIFrame();
  BOOL maximized = FALSE;
  CMDIChildWnd* active = main ? main->MDIGetActive(&maximized) : nullptr;
  if (cmdShow == -1 && active && active != this && maximized) cmdShow = SW_SHOWMAXIMIZED;
  CFrameWnd::ActivateFrame(cmdShow);
  if (m_hWnd && !IsIconic()) MDIActivate();
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CDocument* doc = GetActiveDocument();
  if (addToTitle && doc) SetWindowText(doc->GetTitle());
  if (CMDIFrameWnd* main = GetMDIFrame()) main->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnShowStateChanged() {
  CMDIFrameWnd* main = GetMDIFrame();
  if (!main) return;
  // One child at a time is maximised: the one maximised last.
  if (IsZoomed())
    for (CMDIChildWnd* other : main->children())
      if (other != this && other->IsZoomed()) other->ShowWindow(SW_RESTORE);
  // A minimised child is no longer the one that the keys and the status bar follow.
  if (IsIconic()) main->activeChildLeaves(this, false);
  if (main->MDIGetActive() == this) main->OnUpdateFrameTitle(TRUE);
}

BOOL CMDIChildWnd::DestroyWindow() {
  CMDIFrameWnd* main = GetMDIFrame();
  HWND h = m_hWnd;
  bool wasActive = main && main->active_ == h;
  bool wasMaximized = IsZoomed() != FALSE;
  destroying_ = true;  // its window going out of sight hands nothing on: that follows here
  BOOL r = CFrameWnd::DestroyWindow();
  if (main && IsWindow(main->m_hWnd)) {
    std::erase(main->activeOrder_, h);
    if (wasActive) {
      main->active_ = 0;
      main->notifyPeer(Aspect::Activation);
      // Closing the maximised child keeps the next one maximised.
      if (!main->handOn(nullptr, wasMaximized)) {
        main->DrawMenuBar();
        main->OnUpdateFrameTitle(TRUE);
        main->OnActiveChildChanged();
      }
    }
  }
  return r;
}

// --- views ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CView, CWnd)

WIN_BEGIN_MESSAGE_MAP(CView, CWnd)
  .onCreate(&CView::OnCreate)
WIN_END_MESSAGE_MAP()

CView::CView() { autoDelete_ = true; }

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

int CView::OnCreate(CREATESTRUCT* cs) {
  auto* context = static_cast<CCreateContext*>(cs ? cs->lpCreateParams : nullptr);
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::PostNcDestroy() {
  if (CFrameWnd* f = GetParentFrame())
    if (f->GetActiveView() == this) f->SetActiveView(nullptr, FALSE);
  if (m_pDocument) m_pDocument->RemoveView(this);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(); }

void CView::OnActivateView(BOOL, CView*, CView*) {}

BOOL CView::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  if (CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
  return m_pDocument && m_pDocument->OnCmdMsg(id, code, extra, info);
}

IMPLEMENT_DYNAMIC(CFormView, CView)

WIN_BEGIN_MESSAGE_MAP(CFormView, CView)
  .message(WM_SETFOCUS, &CFormView::OnSetFocusMsg)
WIN_END_MESSAGE_MAP()

LRESULT CFormView::OnSetFocusMsg(WPARAM, LPARAM) {
  for (CWnd* c : GetChildren())
    if ((c->GetStyle() & WS_TABSTOP) && c->IsWindowEnabled()) {
      c->SetFocus();
      break;
    }
  return 0;
}

BOOL CFormView::CreateEx(const char* className, const std::string& text, DWORD style, const RECT& rect,
                         CWnd* parent, UINT id, void* createParams) {
  const DialogTemplate* t = FindDialogTemplate(templateId_);
  if (!t) {
    Trace("form view: dialog template " + std::to_string(templateId_) + " is not in the resource library");
    return FALSE;
  }
  if (!CView::CreateEx(className, text, style, rect, parent, id, createParams)) return FALSE;
  if (!CreateDialogControls(this, templateId_)) {
    destroyFailedCreation();
    return FALSE;
  }
  return TRUE;
}

}  // namespace platform::windows
