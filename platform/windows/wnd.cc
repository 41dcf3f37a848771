/*
 * Emulates a Win32-style window system inside the process. One registry maps integer handles to
 * CWnd objects, and SendMessage delivers a message by calling the window's WindowProc directly,
 * while PostMessage queues it for PumpMessages. Each synchronous dispatch raises a nesting depth
 * and records its message, so Default can replay it, and scheduled deletions wait until the
 * outermost dispatch unwinds. CWnd keeps its own text, geometry, visibility, show state, scroll
 * bars and focus, and reports changes to an optional Peer, which can push geometry and show state
 * back without being told again. Creation and destruction each follow a fixed message order.
 */
#include "platform/windows/wnd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

#include "platform/windows/app.h"
#include "platform/windows/frame.h"
#include "platform/windows/deferred_delete.h"
#include "platform/windows/peer.h"

namespace platform::windows {

// The library's global state: one user-interface thread, one registry.
class WindowRegistry {
 public:
  std::map<HWND, CWnd*> windows;  // handles grow, so map order is creation order
  // The first handle issued. Handles only ever increase, so none is reused, and none is 0, which
  // IsWindow, parent_ and owner_ treat as "no window".
  HWND next = 0x00010000;
  std::deque<MSG> queue;
  // The nesting count of active dispatches, PumpMessages runs and DeferDeletes scopes. Pending
  // deletions are flushed only when it falls back to 0.
  int depth = 0;
  std::vector<CObject*> pendingDelete;
  bool quit = false;
  int quitCode = 0;
  std::map<std::string, WNDPROC> classes;
  HWND focus = 0;
  // A stack of the messages now being dispatched, with the innermost last; Default reads its top.
  std::vector<MSG> current;
  Peer* peer = nullptr;

  HWND issue(CWnd* w) {
    HWND h = next++;
    windows[h] = w;
    return h;
  }
  static WindowRegistry& get() {
    static WindowRegistry r;
    return r;
  }
  // Loops because deleting one object can schedule further deletions. The swap lets those land in
  // a fresh vector instead of the one being iterated.
  void flush() {
    while (!pendingDelete.empty()) {
      std::vector<CObject*> doomed;
      doomed.swap(pendingDelete);
      for (CObject* o : doomed) delete o;
    }
  }
};

namespace {
WindowRegistry& reg() { return WindowRegistry::get(); }

// Wraps one SendMessage dispatch. A window that destroys itself inside its own handler therefore
// stays allocated until the whole call chain has returned.
struct DepthGuard {
  explicit DepthGuard(const MSG& m) {
    ++reg().depth;
    reg().current.push_back(m);
  }
  ~DepthGuard() {
    reg().current.pop_back();
    if (--reg().depth == 0) reg().flush();
  }
};
}  // namespace

void ScheduleDelete(CObject* o) {
  auto& pd = reg().pendingDelete;
  // A second schedule of the same object is ignored, so flush never deletes it twice. Outside any
  // dispatch, deletion happens at once.
  if (std::find(pd.begin(), pd.end(), o) == pd.end()) pd.push_back(o);
  if (reg().depth == 0) reg().flush();
}

// Holds deletions back for the lifetime of the scope, the same way an active dispatch does.
DeferDeletes::DeferDeletes() { ++reg().depth; }
DeferDeletes::~DeferDeletes() {
  if (--reg().depth == 0) reg().flush();
}

void SetPeer(Peer* peer) { reg().peer = peer; }
Peer* GetPeer() { return reg().peer; }

void Trace(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

void AssertFailed(const char* expr, const char* file, int line) {
  std::fprintf(stderr, "assertion failed: %s (%s:%d)\n", expr, file, line);
  std::abort();
}

// --- CWnd -------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const MessageMap* CWnd::messageMap() {
  static const MessageMap map(CCmdTarget::messageMap(), {});
  return &map;
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (m_hWnd) {
    // Destroyed together with its object (a control on the stack, a member of a frame).
    autoDelete_ = false;
    DestroyWindow();
  }
  // Removes any pending entry for this object, so a later flush does not delete it a second time.
  auto& pd = reg().pendingDelete;
  for (auto& o : pd)
    if (o == this) o = nullptr;
  std::erase(pd, nullptr);
}

CWnd* CWnd::FromHandle(HWND h) {
  auto it = reg().windows.find(h);
  return it == reg().windows.end() ? nullptr : it->second;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CWnd::CreateEx(const char* className, const std::string& text, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, void* createParams) {
  // A window object can hold only one handle, so a second create fails.
  if (m_hWnd) return FALSE;
  CREATESTRUCT cs;
  cs.lpCreateParams = createParams;
  cs.hwndParent = parent ? parent->m_hWnd : 0;
  cs.id = id;
  cs.rect = rect;
  cs.style = style;
  cs.lpszName = text.c_str();
  // PreCreateWindow may edit cs, so every field below is read back from cs rather than from the
  // arguments.
  if (!PreCreateWindow(cs)) return FALSE;
  std::string cls = className ? className : "";
  if (!cls.empty()) {
    auto it = reg().classes.find(cls);
    // A registered class procedure then takes over all message handling in WindowProc.
    if (it != reg().classes.end()) classProc_ = it->second;
  }
  className_ = cls;
  text_ = cs.lpszName ? cs.lpszName : "";
  parent_ = cs.hwndParent;
  id_ = cs.id;
  // WS_VISIBLE is stripped so the window starts hidden. ShowWindow at the end then makes a real
  // transition, which sends WM_SHOWWINDOW and notifies the peer.
  style_ = cs.style & ~WS_VISIBLE;
  rect_ = cs.rect;
  restoreRect_ = rect_;
  enabled_ = (style_ & WS_DISABLED) == 0;
  // The handle is issued before WM_CREATE so the handler can already use it and send messages to
  // the window.
  m_hWnd = reg().issue(this);
  // While creating_ is nonzero, DestroyWindow does not schedule a deletion. A handler that
  // destroys the window during WM_CREATE thus never frees the object under the caller.
  ++creating_;
  if (Peer* p = reg().peer) p->windowCreated(*this);
  LRESULT r = SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
  --creating_;
  // Creation fails when WM_CREATE returns -1 or when the handler destroyed the window, which
  // cleared m_hWnd.
  if (r == -1 || !m_hWnd) {
    destroyFailedCreation();
    return FALSE;
  }
  if (cs.style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

// Destroys the window without scheduling a deletion and drops any pending entry, leaving the
// object to whoever called CreateEx.
void CWnd::destroyFailedCreation() {
  ++creating_;
  DestroyWindow();
  --creating_;
  auto& pd = reg().pendingDelete;
  std::erase(pd, static_cast<CObject*>(this));
}

// The order is WM_DESTROY, then children, then owned windows, then the peer, WM_NCDESTROY,
// unregistration, PostNcDestroy and finally deferred deletion.
BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  HWND h = m_hWnd;
  SendMessage(WM_DESTROY);
  // The children list and the registry copy are snapshots. The IsWindow checks skip windows
  // already torn down by an earlier nested destroy.
  for (CWnd* c : GetChildren())
    if (IsWindow(c->m_hWnd)) c->DestroyWindow();
  // Owned windows (a dialog's owner, a child frame of the MDI client) go as well.
  for (auto& [oh, ow] : std::map<HWND, CWnd*>(reg().windows))
    if (ow->owner_ == h && IsWindow(oh)) ow->DestroyWindow();
  if (reg().focus == h) reg().focus = 0;
  // A nested destroy or a WM_DESTROY handler may already have finished this window. Stopping here
  // keeps WM_NCDESTROY from being sent twice.
  if (!IsWindow(h)) return TRUE;
  if (Peer* p = reg().peer) p->windowDestroyed(*this);
  SendMessage(WM_NCDESTROY);
  reg().windows.erase(h);
  m_hWnd = 0;
  PostNcDestroy();
  // The object is freed only after the outermost dispatch returns, never inside CreateEx.
  if (autoDelete_ && creating_ == 0) ScheduleDelete(this);
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A class procedure bypasses the message map and DefWindowProc entirely.
  if (classProc_) return classProc_(m_hWnd, msg, wParam, lParam);
  LRESULT r = 0;
  if (!OnWndMsg(msg, wParam, lParam, &r)) r = DefWindowProc(msg, wParam, lParam);
  return r;
}

BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      *result = 1;
      return TRUE;
    }
    return FALSE;
  }
  if (msg == WM_NOTIFY) return OnNotify(wParam, lParam, result);
  // Any other message goes to its message map entry. An unhandled message falls through to the
  // virtual DefWindowProc in WindowProc.
  if (const MessageMapEntry* e = FindMessageEntry(msg)) {
    *result = e->call(*this, wParam, lParam, nullptr, 0);
    return TRUE;
  }
  return FALSE;
}

namespace {
// Records whether an update handler disabled a command (for commands from menus and keys).
class TestCmdUI : public CCmdUI {
 public:
  // Starts enabled, so an update handler that never calls Enable leaves the command allowed.
  bool enabled = true;
  void Enable(BOOL on) override {
    enabled = on != 0;
    m_bEnableChanged = true;
  }
  void SetCheck(int) override {}
};
}  // namespace

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  int code = HIWORD(wParam);
  CWnd* ctrl = lParam ? FromHandle(static_cast<HWND>(lParam)) : nullptr;
  bool fromControl = false;
  // fromControl is true only when this window is an ancestor of the sending control at any depth.
  // For example, a frame that holds a dialog that holds a button counts as an ancestor of that
  // button.
  for (CWnd* p = ctrl ? ctrl->GetParent() : nullptr; p && !fromControl; p = p->GetParent()) fromControl = p == this;
  if (!fromControl) {
    // Code 1 marks an accelerator and is handled like a menu command.
    if (code == 1) code = CN_COMMAND;  // accelerator
    // Only commands without a control (menus and keys) are first checked against their update
    // handler.
    if (code == CN_COMMAND && lParam == 0) {
      TestCmdUI state;
      state.m_nID = id;
      OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
      if (!state.enabled) return TRUE;  // greyed: ignored, as a greyed menu item is
    }
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* n = reinterpret_cast<NMHDR*>(lParam);
  if (!n) return FALSE;
  // Searches from the most derived map to its bases, and the first entry in range wins. For
  // example, an entry for ids 100 to 110 matches idFrom 105.
  for (const MessageMap* m = GetMessageMap(); m; m = m->base())
    for (const auto& e : m->entries())
      if (e.kind == MessageMapEntry::Kind::Notify && e.code == n->code && n->idFrom >= e.idFirst &&
          n->idFrom <= e.idLast) {
        *result = e.call(*this, 0, lParam, n, static_cast<UINT>(n->idFrom));
        return TRUE;
      }
  return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETMINMAXINFO:
      // The peer's limits can only raise the values already in mmi, never lower them.
      if (auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam); mmi && reg().peer) {
        POINT least, whole;
        reg().peer->sizeLimits(*this, &least, &whole);
        mmi->ptMinTrackSize.x = std::max(mmi->ptMinTrackSize.x, least.x);
        mmi->ptMinTrackSize.y = std::max(mmi->ptMinTrackSize.y, least.y);
        mmi->ptWholeSize.x = std::max(mmi->ptWholeSize.x, whole.x);
        mmi->ptWholeSize.y = std::max(mmi->ptWholeSize.y, whole.y);
      }
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before the command is compared, as in Win32.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(WM_CLOSE); break;
        case SC_MINIMIZE: ShowWindow(SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    case WM_PAINT:
      invalid_ = false;
      return 0;
    case WM_WINDOWPOSCHANGED:
      // Reports the current size with showState_ as the size type. MoveWindow reaches WM_SIZE this
      // way through resized.
      SendMessage(WM_SIZE, showState_, MAKELPARAM(static_cast<WORD>(rect_.Width()), static_cast<WORD>(rect_.Height())));
      return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      // A window with scroll bars scrolls a line per notch of the wheel (up and left: negative).
      bool sideways = msg == WM_MOUSEHWHEEL;
      if (!(style_ & (sideways ? WS_HSCROLL : WS_VSCROLL))) return 0;
      // The signed high word is the wheel delta. For a vertical delta of -240 the negation gives
      // 240, so two notches and two SB_LINEDOWN messages. A raw +60 becomes -60, which divides to
      // 0 and still counts as -1, so one SB_LINEUP.
      int delta = static_cast<SHORT>(HIWORD(wParam));
      if (!sideways) delta = -delta;  // the wheel turned away from the user scrolls up
      int notches = delta / WHEEL_DELTA != 0 ? delta / WHEEL_DELTA : (delta > 0 ? 1 : delta < 0 ? -1 : 0);
      // Stops early if a scroll handler destroyed the window.
      for (int i = 0; i < std::abs(notches) && m_hWnd; ++i)
        SendMessage(sideways ? WM_HSCROLL : WM_VSCROLL, notches > 0 ? SB_LINEDOWN : SB_LINEUP, 0);
      return 0;
    }
    case WM_KEYDOWN: {
      // The arrow keys move the scroll bars of a window that has them.
      UINT code = wParam == VK_UP || wParam == VK_LEFT ? SB_LINEUP : SB_LINEDOWN;
      if ((wParam == VK_UP || wParam == VK_DOWN) && (style_ & WS_VSCROLL)) SendMessage(WM_VSCROLL, code, 0);
      if ((wParam == VK_LEFT || wParam == VK_RIGHT) && (style_ & WS_HSCROLL)) SendMessage(WM_HSCROLL, code, 0);
      return 0;
    }
    default:
      return 0;
  }
}

// Replays the innermost message being dispatched to this window's DefWindowProc. Outside any
// dispatch it returns 0.
LRESULT CWnd::Default() {
  if (reg().current.empty()) return 0;
  const MSG m = reg().current.back();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::windows::SendMessage(m_hWnd, msg, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::windows::PostMessage(m_hWnd, msg, wParam, lParam);
}

CWnd* CWnd::GetParent() const { return FromHandle(parent_); }
// Without an explicit owner, the parent acts as owner.
CWnd* CWnd::GetOwner() const { return owner_ ? FromHandle(owner_) : GetParent(); }
void CWnd::SetOwner(CWnd* owner) { owner_ = owner ? owner->m_hWnd : 0; }

CWnd* CWnd::GetDlgItem(int id) const {
  for (auto& [h, w] : reg().windows)
    if (w->parent_ == m_hWnd && m_hWnd && w->id_ == static_cast<UINT>(id)) return w;
  return nullptr;
}

CFrameWnd* CWnd::GetParentFrame() const {
  for (CWnd* p = GetParent(); p; p = p->GetParent())
    if (auto* f = dynamic_cast<CFrameWnd*>(p)) return f;
  return nullptr;
}

CWnd* CWnd::GetTopLevelParent() const {
  const CWnd* w = this;
  while (w->GetParent()) w = w->GetParent();
  return const_cast<CWnd*>(w);
}

std::vector<CWnd*> CWnd::GetChildren() const {
  std::vector<CWnd*> out;
  // Without a handle, parent_ 0 would match every top-level window, so the list stays empty.
  if (!m_hWnd) return out;
  for (auto& [h, w] : reg().windows)
    if (w->parent_ == m_hWnd) out.push_back(w);
  return out;
}

void CWnd::notifyPeer(Aspect aspect) {
  // Only live windows report changes, and only when a peer is set.
  if (m_hWnd)
    if (Peer* p = reg().peer) p->windowChanged(*this, aspect);
}

void CWnd::SetWindowText(const std::string& text) {
  if (text_ == text) return;
  text_ = text;
  notifyPeer(Aspect::Text);
}

BOOL CWnd::IsWindowVisible() const {
  // The window counts as visible only if it and every ancestor are visible and it still has a
  // handle.
  for (const CWnd* w = this; w; w = w->GetParent())
    if (!w->visible_) return FALSE;
  return m_hWnd != 0;
}

BOOL CWnd::ShowWindow(int cmdShow) {
  BOOL was = visible_;
  applyShow(cmdShow, true);
  return was;
}

// SW_HIDE hides the window and every other command shows it. Only the minimize, maximize and
// restore commands change showState_; SW_SHOW keeps the current state.
void CWnd::applyShow(int cmdShow, bool tellPeer) {
  if (!m_hWnd) return;
  bool visible = cmdShow != SW_HIDE;
  UINT state = showState_;
  switch (cmdShow) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: state = SIZE_MINIMIZED; break;
    case SW_SHOWMAXIMIZED: state = SIZE_MAXIMIZED; break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: state = SIZE_RESTORED; break;
    default: break;
  }
  HWND h = m_hWnd;
  if (visible != visible_) {
    visible_ = visible;
    if (tellPeer) notifyPeer(Aspect::Visibility);
    SendMessage(WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
    // The handle was saved beforehand because a WM_SHOWWINDOW handler may destroy the window.
    if (!IsWindow(h)) return;
    if (visible) Invalidate();
  }
  if (state != showState_) {
    showState_ = state;
    if (tellPeer) notifyPeer(Aspect::ShowState);
    OnShowStateChanged();
    // OnShowStateChanged may destroy the window too, so WM_SIZE is sent only if it survived.
    if (!IsWindow(h)) return;
    SendMessage(WM_SIZE, showState_, MAKELPARAM(static_cast<WORD>(rect_.Width()), static_cast<WORD>(rect_.Height())));
  }
}

void CWnd::setShowStateFromOutside(UINT state) {
  // tellPeer is false so a change the peer made itself is not echoed back to it. Every mapped
  // command also makes the window visible.
  int cmd = state == SIZE_MINIMIZED ? SW_SHOWMINIMIZED : state == SIZE_MAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  applyShow(cmd, false);
}

BOOL CWnd::EnableWindow(BOOL enable) {
  // Like Win32, returns whether the window was disabled before the call.
  BOOL wasDisabled = !enabled_;
  if ((enable != 0) != enabled_) {
    enabled_ = enable != 0;
    notifyPeer(Aspect::Enabled);
    SendMessage(WM_ENABLE, enable ? TRUE : FALSE, 0);
  }
  return wasDisabled;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
  // Width and height become the right and bottom edges: MoveWindow(10, 20, 100, 50) gives {10, 20,
  // 110, 70}.
  rect_ = RECT{x, y, x + width, y + height};
  notifyPeer(Aspect::Geometry);
  resized(true);
}

void CWnd::setGeometryFromOutside(const RECT& r) {
  // A report from the peer of unchanged geometry sends nothing, and the peer is never notified
  // back.
  if (r == rect_) return;
  rect_ = r;
  resized(false);
}

void CWnd::resized(bool) {
  WINDOWPOS wp;
  wp.hwnd = m_hWnd;
  wp.x = rect_.left;
  wp.y = rect_.top;
  wp.cx = rect_.Width();
  wp.cy = rect_.Height();
  // The default handling of this message in DefWindowProc turns it into WM_SIZE.
  SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

void CWnd::GetClientRect(RECT* r) const {
  // A fixed amount is taken off for each scroll bar the style has, and the result is clamped at 0.
  int w = rect_.Width() - ((style_ & WS_VSCROLL) ? SM_CXVSCROLL : 0);
  int h = rect_.Height() - ((style_ & WS_HSCROLL) ? SM_CXVSCROLL : 0);
  *r = RECT{0, 0, std::max(w, 0), std::max(h, 0)};
}

int CWnd::SetScrollInfo(int bar, const SCROLLINFO& info, BOOL) {
  if (bar != SB_HORZ && bar != SB_VERT) return 0;
  // Slot 1 holds the vertical bar and slot 0 the horizontal one.
  SCROLLINFO& si = scroll_[bar == SB_VERT];
  const SCROLLINFO before = si;
  if (info.fMask & SIF_RANGE) {
    si.nMin = info.nMin;
    // nMax is raised to nMin if it is lower, so the range is never empty.
    si.nMax = std::max(info.nMin, info.nMax);
  }
  if (info.fMask & SIF_PAGE) si.nPage = info.nPage;
  if (info.fMask & SIF_POS) si.nPos = info.nPos;
  // The page is capped at the span, and the position is clamped so a full page fits. With range 0
  // to 99 and page 10, the span is 100 and the largest position is 90, so nPos 95 becomes 90; with
  // page 0 the largest position is 99.
  int span = si.nMax - si.nMin + 1;
  int page = static_cast<int>(std::min<UINT>(si.nPage, static_cast<UINT>(span)));
  si.nPage = static_cast<UINT>(page);
  si.nPos = std::clamp(si.nPos, si.nMin, std::max(si.nMin, si.nMax - std::max(page - 1, 0)));
  si.nTrackPos = si.nPos;
  if (si.nMin != before.nMin || si.nMax != before.nMax || si.nPage != before.nPage || si.nPos != before.nPos)
    notifyPeer(Aspect::Scroll);
  return si.nPos;
}

BOOL CWnd::GetScrollInfo(int bar, SCROLLINFO* info) const {
  if ((bar != SB_HORZ && bar != SB_VERT) || !info) return FALSE;
  // Only the fields in the caller's mask are filled in. nTrackPos is always copied and always
  // equals nPos.
  UINT mask = info->fMask;
  const SCROLLINFO& si = scroll_[bar == SB_VERT];
  if (mask & SIF_RANGE) {
    info->nMin = si.nMin;
    info->nMax = si.nMax;
  }
  if (mask & SIF_PAGE) info->nPage = si.nPage;
  if (mask & SIF_POS) info->nPos = si.nPos;
  info->nTrackPos = si.nTrackPos;
  return TRUE;
}

void CWnd::Invalidate(BOOL) {
  // The flag is cleared by the default WM_PAINT handling or by ValidateRect in PumpMessages.
  invalid_ = true;
  notifyPeer(Aspect::Paint);
}

void CWnd::UpdateWindow() {
  if (invalid_ && IsWindowVisible()) SendMessage(WM_PAINT);
}

CWnd* CWnd::SetFocus() {
  HWND old = reg().focus;
  // Focusing the window that already has the focus sends nothing.
  if (old == m_hWnd) return FromHandle(old);
  // The focus is updated before the messages so GetFocus inside the handlers sees the new window.
  reg().focus = m_hWnd;
  if (IsWindow(old)) platform::windows::SendMessage(old, WM_KILLFOCUS, m_hWnd, 0);
  SendMessage(WM_SETFOCUS, old, 0);
  if (reg().focus == m_hWnd) notifyPeer(Aspect::Focus);  // unless it handed the focus on
  return FromHandle(old);
}

CWnd* CWnd::GetFocus() { return FromHandle(reg().focus); }

void CWnd::DrawMenuBar() { notifyPeer(Aspect::Menu); }

CMenu* CWnd::GetSystemMenu(BOOL revert) {
  // The system menu is built lazily. revert rebuilds it, discarding any changes, and only a revert
  // notifies the peer.
  if (revert || !systemMenu_) {
    systemMenu_ = std::make_unique<CMenu>();
    systemMenu_->AppendMenu(MF_STRING, SC_RESTORE, "&Wiederherstellen");
    systemMenu_->AppendMenu(MF_STRING, SC_MOVE, "Ver&schieben");
    systemMenu_->AppendMenu(MF_STRING, SC_SIZE, "&Gr\xC3\xB6\xC3\x9F" "e \xC3\xA4ndern");
    systemMenu_->AppendMenu(MF_STRING, SC_MINIMIZE, "Mi&nimieren");
    systemMenu_->AppendMenu(MF_STRING, SC_MAXIMIZE, "Ma&ximieren");
    systemMenu_->AppendMenu(MF_SEPARATOR);
    systemMenu_->AppendMenu(MF_STRING, SC_CLOSE, "&Schlie\xC3\x9F" "en\tAlt+F4");
    systemMenu_->setOwner(m_hWnd, true);
    if (revert) notifyPeer(Aspect::SystemMenu);
  }
  return systemMenu_.get();
}

bool CWnd::systemCommandEnabled(UINT sc) const {
  // With no system menu, or a command absent from it, the command counts as enabled.
  if (!systemMenu_) return true;
  UINT state = systemMenu_->GetMenuState(sc, MF_BYCOMMAND);
  return state == MENU_FAILED || (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

void CWnd::WinHelp(DWORD data, UINT cmd) {
  CWinApp* app = AfxGetApp();
  // Without an application object, an empty help path is passed.
  CallHelp(app ? app->m_pszHelpFilePath : std::string(), cmd, data);
}

// --- handles ----------------------------------------------------------------------------------

LRESULT SendMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* w = CWnd::FromHandle(h);
  // An unknown handle dispatches nothing and yields 0.
  if (!w) return 0;
  DepthGuard guard(MSG{h, msg, wParam, lParam});
  return w->WindowProc(msg, wParam, lParam);
}

BOOL PostMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Posting to a dead handle fails. Otherwise the peer is woken so it can pump the queue.
  if (!IsWindow(h)) return FALSE;
  reg().queue.push_back(MSG{h, msg, wParam, lParam});
  if (Peer* p = reg().peer) p->wake();
  return TRUE;
}

BOOL IsWindow(HWND h) { return h != 0 && reg().windows.count(h) != 0; }

BOOL DestroyWindow(HWND h) {
  CWnd* w = CWnd::FromHandle(h);
  return w ? w->DestroyWindow() : FALSE;
}

LRESULT DefWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* w = CWnd::FromHandle(h);
  // Calls the base implementation explicitly, bypassing any override.
  return w ? w->CWnd::DefWindowProc(msg, wParam, lParam) : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
  CWnd* w = CWnd::FromHandle(dialog);
  CWnd* c = w ? w->GetDlgItem(id) : nullptr;
  return c ? c->m_hWnd : 0;
}

std::string GetWindowText(HWND h) {
  CWnd* w = CWnd::FromHandle(h);
  return w ? w->GetWindowText() : std::string();
}

BOOL InvalidateRect(HWND h, const RECT*, BOOL erase) {
  CWnd* w = CWnd::FromHandle(h);
  if (!w) return FALSE;
  w->Invalidate(erase);
  return TRUE;
}

int SetScrollInfo(HWND h, int bar, const SCROLLINFO* info, BOOL redraw) {
  CWnd* w = CWnd::FromHandle(h);
  return w && info ? w->SetScrollInfo(bar, *info, redraw) : 0;
}

BOOL GetScrollInfo(HWND h, int bar, SCROLLINFO* info) {
  CWnd* w = CWnd::FromHandle(h);
  return w ? w->GetScrollInfo(bar, info) : FALSE;
}

BOOL GetClientRect(HWND h, RECT* r) {
  CWnd* w = CWnd::FromHandle(h);
  if (!w || !r) return FALSE;
  w->GetClientRect(r);
  return TRUE;
}

BOOL RegisterWindowClass(const std::string& name, WNDPROC proc) {
  // A duplicate name is rejected and the existing procedure is kept.
  if (name.empty() || !proc || reg().classes.count(name)) return FALSE;
  reg().classes[name] = proc;
  return TRUE;
}

BOOL UnregisterWindowClass(const std::string& name) { return reg().classes.erase(name) ? TRUE : FALSE; }

bool IsWindowClassRegistered(const std::string& name) { return reg().classes.count(name) != 0; }

void PostQuitMessage(int exitCode) {
  // The flag stays set until clearQuit; quitPosted only reads it.
  reg().quit = true;
  reg().quitCode = exitCode;
  if (Peer* p = reg().peer) p->quit(exitCode);
}

bool quitPosted(int* exitCode) {
  if (exitCode) *exitCode = reg().quitCode;
  return reg().quit;
}

void clearQuit() {
  reg().quit = false;
  reg().quitCode = 0;
}

// Runs at most 1000 rounds. Each round drains the queue, including messages posted while it
// drains, then paints every invalid visible window, and repeats only if painting posted more.
// Raising depth defers deletions until the end. Returns the number of messages dispatched, paints
// included.
int PumpMessages() {
  int n = 0;
  ++reg().depth;
  for (int rounds = 0; rounds < 1000; ++rounds) {
    while (!reg().queue.empty()) {
      MSG m = reg().queue.front();
      reg().queue.pop_front();
      SendMessage(m.hwnd, m.message, m.wParam, m.lParam);
      ++n;
    }
    // Iterates a snapshot of handles because painting may create or destroy windows.
    for (HWND h : AllWindows()) {
      CWnd* w = CWnd::FromHandle(h);
      if (w && w->isInvalid() && w->IsWindowVisible()) {
        SendMessage(h, WM_PAINT);
        ++n;
        // The window is looked up again since its paint handler may have destroyed it.
        // ValidateRect clears the flag even if the handler did not reach the default handling.
        if ((w = CWnd::FromHandle(h))) w->ValidateRect();
      }
    }
    if (reg().queue.empty()) break;
  }
  if (--reg().depth == 0) reg().flush();
  return n;
}

void FlushDeferredDeletes() {
  // Inside a dispatch this does nothing; the outermost dispatch flushes instead.
  if (reg().depth == 0) reg().flush();
}

std::vector<HWND> AllWindows() {
  std::vector<HWND> out;
  // The handles come out in ascending order, which is creation order.
  for (auto& [h, w] : reg().windows) out.push_back(h);
  return out;
}

}  // namespace platform::windows
