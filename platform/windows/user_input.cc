/*
 * Acts as a user would on the window library's windows. Each function first checks that the user
 * could act: the target exists, is enabled and is the right kind of control. It then changes the
 * control's own state and sends the parent the notification the control would send: WM_COMMAND
 * with the code in the high word, or WM_NOTIFY with an NMHDR. A false result means the action
 * could not have happened. Because handlers run while focus moves, click and typeText check
 * IsWindow again before going on. The menu, accelerator, window box and file drop helpers send the
 * messages the window system would.
 */
#include "platform/windows/user_input.h"

#include <algorithm>

#include "platform/windows/bars.h"
#include "platform/windows/controls.h"
#include "platform/windows/dialog.h"
#include "platform/windows/frame.h"
#include "platform/windows/dropped_files.h"
#include "platform/windows/input_state.h"

namespace platform::windows::user {

namespace {
// A null pointer, a destroyed handle or a disabled window all refuse the action.
bool usable(CWnd* w) { return w && IsWindow(w->m_hWnd) && w->IsWindowEnabled(); }

void notifyParent(CWnd* control, UINT code) {
  // The low word is the control's id, the high word the code, and lParam the handle. Id 1472 with
  // BN_CLICKED (0) gives wParam 1472. Without a parent nothing is sent.
  if (CWnd* parent = control->GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control->GetDlgCtrlID()), static_cast<WORD>(code)),
                        static_cast<LPARAM>(control->m_hWnd));
}

LRESULT sendNotify(CWnd* control, UINT code, NMHDR* hdr) {
  hdr->hwndFrom = control->m_hWnd;
  hdr->idFrom = static_cast<ULONG_PTR>(control->GetDlgCtrlID());
  hdr->code = code;
  CWnd* parent = control->GetParent();
  // The WM_NOTIFY result, or 0 when there is no parent. The callers here ignore it.
  return parent ? parent->SendMessage(WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
}

// Focus moving into a control: the edit field that had it reports EN_KILLFOCUS, the new one
// EN_SETFOCUS (the edit fields' own default processing sends these).
void moveFocus(CWnd* to) {
  CWnd* from = CWnd::GetFocus();
  if (from == to) return;
  // The handle is saved so that, if the old field's EN_KILLFOCUS handler destroys the new control,
  // the check below reads the handle rather than the object.
  HWND toHandle = to->m_hWnd;
  to->SetFocus();
  if (from && IsWindow(from->m_hWnd) && dynamic_cast<CEdit*>(from)) notifyParent(from, EN_KILLFOCUS);
  if (IsWindow(toHandle) && dynamic_cast<CEdit*>(to)) notifyParent(to, EN_SETFOCUS);
}
}  // namespace

bool click(CWnd* control) {
  if (!usable(control)) return false;
  moveFocus(control);
  // If a focus handler destroyed the control, the click still counts as done but nothing more is
  // sent.
  if (!IsWindow(control->m_hWnd)) return true;
  if (auto* b = dynamic_cast<CButton*>(control)) {
    if (b->isRadio()) {
      // An automatic radio button clears the other radio buttons of its group: the neighbouring
      // radio buttons, a group starting at a button with WS_GROUP.
      if (CWnd* parent = b->GetParent()) {
        // With children 1472 (WS_GROUP), 1473, 1474 and edit 1475, clicking 1474 walks back to
        // 1472, where WS_GROUP stops it. Forward, the non-radio edit stops it, so 1472 and 1473
        // are cleared. A later radio with WS_GROUP starts a new group. If b is not among the
        // children, at equals the size and nothing is cleared.
        std::vector<CWnd*> kids = parent->GetChildren();
        auto radio = [](CWnd* w) {
          auto* r = dynamic_cast<CButton*>(w);
          return r && r->isRadio() ? r : nullptr;
        };
        size_t at = 0;
        while (at < kids.size() && kids[at] != b) ++at;
        size_t first = at, last = at;
        while (first > 0 && !(kids[first]->GetStyle() & WS_GROUP) && radio(kids[first - 1])) --first;
        while (last + 1 < kids.size() && radio(kids[last + 1]) && !(kids[last + 1]->GetStyle() & WS_GROUP)) ++last;
        for (size_t i = first; i <= last && i < kids.size(); ++i)
          if (kids[i] != b) radio(kids[i])->SetCheck(0);
      }
      b->SetCheck(1);
    } else if (b->isCheckBox()) {
      // A check box toggles; other buttons only notify.
      b->SetCheck(b->GetCheck() ? 0 : 1);
    }
  }
  // Every clicked control reports BN_CLICKED, not only buttons.
  notifyParent(control, BN_CLICKED);
  return true;
}

// An unknown id yields a null control, which usable refuses.
bool click(CWnd& parent, int id) { return click(parent.GetDlgItem(id)); }

bool typeText(CWnd* edit, const std::string& text) {
  if (!usable(edit)) return false;
  moveFocus(edit);
  if (!IsWindow(edit->m_hWnd)) return true;
  // The whole text is replaced at once and one EN_CHANGE follows, not one per character.
  edit->SetWindowText(text);
  notifyParent(edit, EN_CHANGE);
  return true;
}

bool typeText(CWnd& parent, int id, const std::string& text) { return typeText(parent.GetDlgItem(id), text); }

bool focus(CWnd* control) {
  if (!usable(control)) return false;
  moveFocus(control);
  return true;
}

bool focus(CWnd& parent, int id) { return focus(parent.GetDlgItem(id)); }

bool selectCombo(CWnd* combo, int index) {
  auto* c = dynamic_cast<CComboBox*>(combo);
  // The index is checked against the item count, and nothing is sent on failure.
  if (!usable(c) || index < 0 || index >= c->GetCount()) return false;
  c->SetCurSel(index);
  notifyParent(c, CBN_SELCHANGE);
  return true;
}

bool selectCombo(CWnd& parent, int id, int index) { return selectCombo(parent.GetDlgItem(id), index); }

bool selectTab(CWnd* tabs, int index) {
  auto* t = dynamic_cast<CTabCtrl*>(tabs);
  if (!usable(t) || index < 0 || index >= t->GetItemCount()) return false;
  t->SetCurSel(index);
  NMHDR hdr;
  sendNotify(t, TCN_SELCHANGE, &hdr);
  return true;
}

bool selectListItem(CWnd* list, int index) {
  // A negative index clears the selection and focuses no item.
  return selectListItems(list, index < 0 ? std::vector<int>{} : std::vector<int>{index}, index);
}

bool selectListItems(CWnd* list, const std::vector<int>& selected, int focused) {
  auto* l = dynamic_cast<CListCtrl*>(list);
  if (!usable(l)) return false;
  // Every item's selected and focused bits are rewritten. The indices are checked only afterwards,
  // so the valid ones take effect while an out-of-range index still returns false.
  for (int i = 0; i < l->GetItemCount(); ++i) {
    bool on = std::find(selected.begin(), selected.end(), i) != selected.end();
    l->SetItemState(i, (on ? LVIS_SELECTED : 0) | (i == focused ? LVIS_FOCUSED : 0), LVIS_SELECTED | LVIS_FOCUSED);
  }
  for (int i : selected)
    if (i < 0 || i >= l->GetItemCount()) return false;
  return true;
}

bool doubleClickList(CWnd* list) {
  if (!usable(list) || !dynamic_cast<CListCtrl*>(list)) return false;
  NMHDR hdr;
  sendNotify(list, NM_DBLCLK, &hdr);
  return true;
}

bool keyDownList(CWnd* list, UINT vk) {
  if (!usable(list) || !dynamic_cast<CListCtrl*>(list)) return false;
  NMLVKEYDOWN kd;
  // Only the key is set; flags stay 0.
  kd.wVKey = static_cast<WORD>(vk);
  sendNotify(list, LVN_KEYDOWN, &kd.hdr);
  return true;
}

bool returnInList(CWnd* list) {
  if (!usable(list) || !dynamic_cast<CListCtrl*>(list)) return false;
  NMHDR hdr;
  sendNotify(list, NM_RETURN, &hdr);
  return true;
}

bool pressEnterInDialog(CWnd& dialog) {
  if (!IsWindow(dialog.m_hWnd)) return false;
  CWnd* ok = dialog.GetDlgItem(IDOK);
  // A dialog without an OK control still gets IDOK with lParam 0; a disabled OK refuses the press.
  if (ok && !ok->IsWindowEnabled()) return false;
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), ok ? static_cast<LPARAM>(ok->m_hWnd) : 0);
  return true;
}

bool clickToolbarButton(CWnd* toolbar, UINT id) {
  auto* bar = dynamic_cast<CToolBar*>(toolbar);
  if (!usable(bar)) return false;
  // A negative state means the bar has no button with this id. Indeterminate buttons, like
  // TestChild's doc-only button, are refused.
  int state = bar->GetState(id);
  if (state < 0 || !(state & TBSTATE_ENABLED) || (state & TBSTATE_INDETERMINATE)) return false;
  CWnd* owner = bar->GetOwner();
  if (!owner) return false;
  // Sent to the bar's owner rather than the bar, with the high word 0 as for a menu choice.
  owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
  return true;
}

void chooseMenuCommand(CFrameWnd& frame, UINT id) {
  // No enable check is made, so a command whose update handler disables it is still sent.
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
}

void openMenu(CFrameWnd& frame, int popupIndex) {
  CMenu* bar = frame.GetMenu();
  CMenu* popup = bar ? bar->GetSubMenu(popupIndex) : nullptr;
  // Lets update handlers set each item's enabled and checked state. wParam carries the menu's
  // address, and an index with no popup sends nothing.
  if (popup) frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(static_cast<WORD>(popupIndex), 0));
}

bool translateAccelerator(CWnd& w, UINT vk, bool ctrl, bool shift, bool alt) {
  CFrameWnd* frame = dynamic_cast<CFrameWnd*>(w.GetTopLevelParent());
  if (!frame) return false;
  UINT cmd = 0;
  if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(frame)) {
    // The MDI client's own keys: Strg+F6 and Strg+Tab move to the next child, with Umschalt to
    // the one before.
    if ((vk == VK_F6 || vk == VK_TAB) && ctrl && !alt && !mdi->children().empty()) {
      mdi->MDINext(shift ? TRUE : FALSE);
      return true;
    }
    // The active child's table is tried before the frame's. F5 in the test app's table gives 2004,
    // so wParam is (1 << 16) | 2004 = 67540, with the high word 1 marking an accelerator.
    if (CMDIChildWnd* child = mdi->MDIGetActive()) cmd = child->TranslateAccelerator(vk, ctrl, shift, alt);
  }
  if (!cmd) cmd = frame->TranslateAccelerator(vk, ctrl, shift, alt);
  if (!cmd) return false;
  frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(cmd), 1), 0);
  return true;
}

bool pressKey(CWnd& w, UINT vk) {
  // A negative key state means the modifier is held down.
  bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0, alt = GetKeyState(VK_MENU) < 0;
  if (translateAccelerator(w, vk, ctrl, shift, alt)) return true;
  // An unmatched key goes to the window itself as WM_KEYDOWN with a repeat count of one, and false
  // reports that no accelerator took it.
  w.SendMessage(WM_KEYDOWN, vk, 1);
  return false;
}

void closeBox(CWnd& w) {
  // Close, minimize and maximize are sent only when the window enables that system command;
  // restore is always sent.
  if (w.systemCommandEnabled(SC_CLOSE)) w.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}
void minimizeBox(CWnd& w) {
  if (w.systemCommandEnabled(SC_MINIMIZE)) w.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
}
void maximizeBox(CWnd& w) {
  if (w.systemCommandEnabled(SC_MAXIMIZE)) w.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
}
void restoreBox(CWnd& w) { w.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0); }

void resized(CWnd& w, int width, int height) {
  RECT r;
  w.GetWindowRect(&r);
  // The top-left corner is kept: a window at (10, 20) resized to 300 by 200 gets {10, 20, 310,
  // 220}.
  w.setGeometryFromOutside(RECT{r.left, r.top, r.left + width, r.top + height});
}

void shown(CWnd& w, bool visible) { w.setVisibleFromOutside(visible); }

void dropFiles(CWnd& w, const std::vector<std::string>& files) {
  // Nothing is sent to a window that does not accept files, or for an empty list. The receiver
  // releases the drop with DragFinish.
  if (!w.acceptsFiles() || files.empty()) return;
  HDROP drop = CreateDrop(files);
  w.SendMessage(WM_DROPFILES, drop, 0);
}

void activateChild(CWnd& child) {
  // Windows other than MDI children are ignored.
  if (auto* c = dynamic_cast<CMDIChildWnd*>(&child)) c->MDIActivate();
}

}  // namespace platform::windows::user
