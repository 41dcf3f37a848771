#include "platform/windows/frame.h"

#include <algorithm>

#include "platform/windows/app.h"
#include "platform/windows/dialog.h"
#include "platform/windows/document.h"
#include "platform/windows/deferred_delete.h"
#include "platform/windows/resources.h"

namespace platform::windows {

namespace {
// `r` moved, and made smaller where it is larger, so that it lies inside `area`.
RECT FitInside(const RECT& r, const RECT& area) {
  int w = std::min(r.Width(), area.Width()), h = std::min(r.Height(), area.Height());
  int x = std::clamp(r.left, area.left, area.right - w), y = std::clamp(r.top, area.top, area.bottom - h);
  return RECT{x, y, x + w, y + h};
}

// The window inside an MDI frame that holds the child frames. When it becomes smaller, the
// children that are neither minimised nor maximised are kept inside it: moved towards its top
// left corner, and made smaller where that is not enough. A child never reaches past it, so its
// borders and scroll bars stay in sight.
class MdiClient : public CWnd {
 public:
  MdiClient() { autoDelete_ = true; }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    LRESULT r = CWnd::WindowProc(msg, wParam, lParam);
    if (msg == WM_SIZE && IsWindowVisible()) keepChildrenInside();
    return r;
  }

 private:
  void keepChildrenInside() {
    RECT area;
    GetClientRect(&area);
    if (area.Width() <= 0 || area.Height() <= 0) return;
    for (CWnd* c : GetChildren()) {
      auto* child = dynamic_cast<CMDIChildWnd*>(c);
      if (!child || child->IsIconic() || child->IsZoomed()) continue;
      RECT r;
      child->GetWindowRect(&r);
      RECT inside = FitInside(r, area);
      if (!(inside == r)) child->MoveWindow(inside);
    }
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
  .command(ID_WINDOW_CASCADE, &CMDIFrameWnd::OnWindowCascade)
  .command(ID_WINDOW_TILE_HORZ, &CMDIFrameWnd::OnWindowTileHorz)
  .command(ID_WINDOW_TILE_VERT, &CMDIFrameWnd::OnWindowTileVert)
  .update(ID_WINDOW_CASCADE, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
  .update(ID_WINDOW_TILE_HORZ, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
  .update(ID_WINDOW_TILE_VERT, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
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

// The smallest size that shows every part of each child (WM_GETMINMAXINFO), the largest of them.
POINT leastSize(const std::vector<CMDIChildWnd*>& kids) {
  POINT least;
  for (CMDIChildWnd* c : kids) {
    MINMAXINFO mmi;
    c->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    least.x = std::max(least.x, mmi.ptMinTrackSize.x);
    least.y = std::max(least.y, mmi.ptMinTrackSize.y);
  }
  return least;
}
}  // namespace

void CMDIFrameWnd::MDICascade() {
  CWnd* client = mdiClient();
  if (!client) return;
  RECT area;
  client->GetClientRect(&area);
  std::vector<CMDIChildWnd*> kids = arrangeable(*this);
  POINT least = leastSize(kids);
  constexpr int kStep = 24;
  // Two thirds of the client, but no smaller than a child needs to show all its parts, as far as
  // the client allows.
  int w = std::min(std::max({area.Width() * 2 / 3, 200, static_cast<int>(least.x)}), std::max(area.Width(), 1));
  int h = std::min(std::max({area.Height() * 2 / 3, 150, static_cast<int>(least.y)}), std::max(area.Height(), 1));
  int room = std::max(std::min(area.Width() - w, area.Height() - h) / kStep, 1);
  CMDIChildWnd* active = MDIGetActive();
  int i = 0;
  for (CMDIChildWnd* c : kids) {
    if (c == active) continue;  // the active child ends on top, last
    int at = (i++ % room) * kStep;
    c->MoveWindow(at, at, w, h);
  }
  if (active && std::find(kids.begin(), kids.end(), active) != kids.end()) {
    int at = (i % room) * kStep;
    active->MoveWindow(at, at, w, h);
  }
}

void CMDIFrameWnd::MDITile(BOOL horizontal) {
  CWnd* client = mdiClient();
  if (!client) return;
  RECT area;
  client->GetClientRect(&area);
  std::vector<CMDIChildWnd*> kids = arrangeable(*this);
  int n = static_cast<int>(kids.size());
  if (n == 0) return;
  // A grid of near-square cells: `lines` rows (horizontal) or columns, the last ones fuller; no
  // more children side by side than the client holds at the width a child needs to show all its
  // parts, the others in more rows (or in longer columns).
  int lines = 1;
  while (lines * lines < n) ++lines;
  if ((lines - 1) * lines >= n) --lines;
  lines = std::max(lines, 1);
  POINT least = leastSize(kids);
  int sideBySide = least.x > 0 ? std::max(area.Width() / static_cast<int>(least.x), 1) : n;
  if (horizontal) {
    if ((n + lines - 1) / lines > sideBySide) lines = (n + sideBySide - 1) / sideBySide;
  } else {
    lines = std::min(lines, sideBySide);
  }
  int at = 0;
  for (int line = 0; line < lines; ++line) {
    int inLine = n / lines + (line >= lines - n % lines ? 1 : 0);
    for (int k = 0; k < inLine; ++k, ++at) {
      int x, y, w, h;
      if (horizontal) {
        h = area.Height() / lines;
        w = area.Width() / inLine;
        x = k * w;
        y = line * h;
      } else {
        w = area.Width() / lines;
        h = area.Height() / inLine;
        x = line * w;
        y = k * h;
      }
      kids[static_cast<size_t>(at)]->MoveWindow(x, y, w, h);
    }
  }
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

void CMDIFrameWnd::MDIActivate(CWnd* w) {
  auto* child = dynamic_cast<CMDIChildWnd*>(w);
  HWND next = child ? child->m_hWnd : 0;
  if (next == active_) return;
  CMDIChildWnd* old = MDIGetActive();
  active_ = next;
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
}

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
  if (area.Width() > 0 && area.Height() > 0) r = FitInside(r, area);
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
  if (m_hWnd) MDIActivate();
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
  if (main->MDIGetActive() == this) main->OnUpdateFrameTitle(TRUE);
}

BOOL CMDIChildWnd::DestroyWindow() {
  CMDIFrameWnd* main = GetMDIFrame();
  HWND h = m_hWnd;
  bool wasActive = main && main->active_ == h;
  BOOL r = CFrameWnd::DestroyWindow();
  if (main && IsWindow(main->m_hWnd) && wasActive) {
    main->active_ = 0;
    std::vector<CMDIChildWnd*> rest = main->children();
    main->notifyPeer(Aspect::Activation);
    if (!rest.empty()) {
      main->MDIActivate(rest.back());
    } else {
      main->DrawMenuBar();
      main->OnUpdateFrameTitle(TRUE);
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
