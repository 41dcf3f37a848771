/*
 * Keeps the status bar's panes and the toolbar's buttons in plain vectors and tells the window's
 * peer through notifyPeer which aspect changed (Style or Items). Both creation calls keep the
 * CBRS_ALIGN bits as the bar style and pass only the other bits on to window creation. Button
 * state changes go through setStateBits. It reports whether a bit really changed, so callers
 * notify only then. OnUpdateCmdUI builds one CBarCmdUI per non-separator button, and its Enable
 * and SetCheck call back into EnableButton and SetState.
 */
#include "platform/windows/bars.h"

#include "platform/windows/frame.h"
#include "platform/windows/resources.h"

namespace platform::windows {

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

void CControlBar::SetBarStyle(DWORD style) {
  // An unchanged style sends no notification.
  if (barStyle_ == style) return;
  barStyle_ = style;
  notifyPeer(Aspect::Style);
}

// --- status bar -------------------------------------------------------------------------------

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
  barStyle_ = style & CBRS_ALIGN_ANY;
  return CreateEx("statusbar", "", style & ~CBRS_ALIGN_ANY, RECT{}, parent, id);
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  // Fails with no window, a negative count, or a null array for a positive count; the old panes
  // then stay.
  if (!m_hWnd || count < 0 || (count > 0 && !ids)) return FALSE;
  panes_.clear();
  for (int i = 0; i < count; ++i) {
    Pane p;
    p.id = ids[i];
    // A separator pane keeps empty text and width 0. Another pane's width is the length of s after
    // LoadString, so a 12-character string gives width 12. When LoadString fails, the pane's text
    // stays empty.
    if (p.id != ID_SEPARATOR) {
      std::string s;
      if (LoadString(p.id, s)) p.text = s;
      p.width = static_cast<int>(s.size());
    }
    panes_.push_back(p);
  }
  notifyPeer(Aspect::Items);
  return TRUE;
}

// The first pane with the id wins, so later duplicates are never found.
int CStatusBar::CommandToIndex(UINT id) const {
  for (size_t i = 0; i < panes_.size(); ++i)
    if (panes_[i].id == id) return static_cast<int>(i);
  return -1;
}

// The update flag is ignored, and the peer hears only of a real text change.
BOOL CStatusBar::SetPaneText(int index, const std::string& text, BOOL) {
  if (index < 0 || index >= static_cast<int>(panes_.size())) return FALSE;
  if (panes_[index].text != text) {
    panes_[index].text = text;
    notifyPeer(Aspect::Items);
  }
  return TRUE;
}

std::string CStatusBar::GetPaneText(int index) const {
  return (index >= 0 && index < static_cast<int>(panes_.size())) ? panes_[index].text : std::string();
}

// --- toolbar ----------------------------------------------------------------------------------

BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, UINT id) {
  barStyle_ = style & CBRS_ALIGN_ANY;
  return CWnd::CreateEx("toolbar", "", style & ~CBRS_ALIGN_ANY, RECT{}, parent, id);
}

void CToolBar::SetSizes(int buttonCx, int buttonCy, int imageCx, int imageCy) {
  buttonCx_ = buttonCx;
  buttonCy_ = buttonCy;
  imageCx_ = imageCx;
  imageCy_ = imageCy;
  notifyPeer(Aspect::Items);
}

int CToolBar::AddBitmap(int count, UINT bitmapId) {
  // Nothing is added when the bitmap has no file. Each new slot records the bitmap id: with 3
  // images already listed, AddBitmap(4, id) fills slots 3..6 and returns 3.
  if (count < 1 || BitmapFile(bitmapId).empty()) return -1;
  int first = static_cast<int>(bitmaps_.size());
  for (int i = 0; i < count; ++i) bitmaps_.push_back(bitmapId);
  return first;
}

BOOL CToolBar::AddButtons(int count, const TBBUTTON* buttons) {
  // A count of 0 succeeds and still notifies the peer.
  if (count < 0 || (count > 0 && !buttons)) return FALSE;
  for (int i = 0; i < count; ++i) {
    Button b;
    b.id = static_cast<UINT>(buttons[i].idCommand);
    b.state = buttons[i].fsState;
    b.style = buttons[i].fsStyle;
    // iBitmap is a separator's width or a button's image index.
    if (b.style & TBSTYLE_SEP) b.width = buttons[i].iBitmap;
    else b.image = buttons[i].iBitmap;
    buttons_.push_back(b);
  }
  notifyPeer(Aspect::Items);
  return TRUE;
}

namespace {
// Only the first non-separator button with the id changes: the `clear` bits are removed, then
// `set` is added. It returns false when the byte comes out the same.
bool setStateBits(std::vector<CToolBar::Button>& buttons, UINT id, BYTE clear, BYTE set) {
  for (auto& b : buttons)
    if (b.id == id && !(b.style & TBSTYLE_SEP)) {
      BYTE next = static_cast<BYTE>((b.state & ~clear) | set);
      if (next == b.state) return false;
      b.state = next;
      return true;
    }
  return false;
}
}  // namespace

BOOL CToolBar::CheckButton(UINT id, BOOL check) {
  // CommandToIndex also matches separators, so an id held only by a separator returns TRUE and
  // changes nothing.
  if (CommandToIndex(id) < 0) return FALSE;
  if (setStateBits(buttons_, id, TBSTATE_CHECKED, check ? TBSTATE_CHECKED : 0)) notifyPeer(Aspect::Items);
  return TRUE;
}

BOOL CToolBar::EnableButton(UINT id, BOOL enable) {
  if (CommandToIndex(id) < 0) return FALSE;
  if (setStateBits(buttons_, id, TBSTATE_ENABLED, enable ? TBSTATE_ENABLED : 0)) notifyPeer(Aspect::Items);
  return TRUE;
}

BOOL CToolBar::SetState(UINT id, UINT state) {
  if (CommandToIndex(id) < 0) return FALSE;
  // Clearing 0xFF replaces the whole state byte.
  if (setStateBits(buttons_, id, 0xFF, static_cast<BYTE>(state))) notifyPeer(Aspect::Items);
  return TRUE;
}

int CToolBar::GetState(UINT id) const {
  int i = CommandToIndex(id);
  // This reads the first button with the id, which may be a separator.
  return i < 0 ? -1 : buttons_[i].state;
}

int CToolBar::CommandToIndex(UINT id) const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].id == id) return static_cast<int>(i);
  return -1;
}

UINT CToolBar::GetItemID(int index) const {
  return (index >= 0 && index < GetCount()) ? buttons_[index].id : 0;
}

void CToolBar::GetItemRect(int index, RECT* r) const {
  *r = RECT{};
  // An out-of-range index leaves the empty rectangle.
  if (index < 0 || index >= GetCount()) return;
  // x sums the earlier items' widths, with a separator of width 0 counting 8. For a 23-wide
  // button, a default separator, then index 2, x is 31, giving {31, 2, 54, 24}.
  int x = 0;
  auto widthOf = [this](const Button& b) {
    return (b.style & TBSTYLE_SEP) ? (b.width > 0 ? b.width : 8) : buttonCx_;
  };
  for (int i = 0; i < index; ++i) x += widthOf(buttons_[i]);
  *r = RECT{x, 2, x + widthOf(buttons_[index]), 2 + buttonCy_};
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int imageOrWidth) {
  if (index < 0 || index >= GetCount()) return;
  Button& b = buttons_[index];
  b.id = id;
  b.style = static_cast<BYTE>(style);
  if (style & TBSTYLE_SEP) {
    b.width = imageOrWidth;
    b.image = -1;
  } else {
    b.image = imageOrWidth;
  }
  notifyPeer(Aspect::Items);
}

UINT CToolBar::GetButtonStyle(int index) const {
  return (index >= 0 && index < GetCount()) ? buttons_[index].style : 0;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
  // GetCount and m_hWnd are re-read on each pass, so the loop stops once the window handle is
  // gone.
  for (int i = 0; i < GetCount() && m_hWnd; ++i) {
    const Button& b = buttons_[i];
    if (b.style & TBSTYLE_SEP) continue;
    CBarCmdUI ui;
    ui.m_nID = b.id;
    ui.m_nIndex = static_cast<UINT>(i);
    ui.m_pOther = this;
    ui.DoUpdate(target, disableIfNoHandler);
  }
}

BOOL CToolBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The bar's children (a combo box in a separator) notify the frame that owns the bar.
  CWnd* owner = GetOwner();
  if (owner) owner->SendMessage(WM_COMMAND, wParam, lParam);
  // Returns TRUE even when the bar has no owner.
  return TRUE;
}

void CBarCmdUI::Enable(BOOL on) {
  // This is set before the toolbar check, so DoUpdate's fallback never overrides a handler's
  // Enable.
  m_bEnableChanged = true;
  auto* bar = dynamic_cast<CToolBar*>(m_pOther);
  if (!bar) return;
  // Acts only while the button at m_nIndex still has m_nID.
  if (bar->GetItemID(static_cast<int>(m_nIndex)) == m_nID) bar->EnableButton(m_nID, on);
}

void CBarCmdUI::SetCheck(int check) {
  auto* bar = dynamic_cast<CToolBar*>(m_pOther);
  if (!bar) return;
  int state = bar->GetState(m_nID);
  if (state < 0) return;
  // 1 sets checked, 2 sets indeterminate, and any other value clears both.
  BYTE next = static_cast<BYTE>(state & ~(TBSTATE_CHECKED | TBSTATE_INDETERMINATE));
  if (check == 1) next |= TBSTATE_CHECKED;
  if (check == 2) next |= TBSTATE_INDETERMINATE;
  bar->SetState(m_nID, next);
}

}  // namespace platform::windows
