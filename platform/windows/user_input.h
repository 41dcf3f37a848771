// What a user does, as the messages a program receives. The Qt peers call these when the user acts
// in a widget; tests and dialog scripts call them to act as the user. Each one raises the
// notification a real control sends (setting a control from code raises none).
//
//   user::selectCombo(dlg, 1829, 1);   // CBN_SELCHANGE to the dialog
//   user::click(dlg, 1474);            // radio checked, BN_CLICKED
//   user::typeText(dlg, 1475, "2-4");  // focus moves into the field (EN_SETFOCUS), text set
//   user::click(dlg, IDOK);            // focus leaves it (EN_KILLFOCUS), then IDOK
#pragma once

#include <string>
#include <vector>

#include "platform/windows/wnd.h"

namespace platform::windows {

class CFrameWnd;

namespace user {

// Controls (by the control, or by its id in `parent`). Actions on a disabled or missing control
// do nothing and return false.
bool click(CWnd* control);  // buttons; radio and check boxes change state first
bool click(CWnd& parent, int id);
bool typeText(CWnd* edit, const std::string& text);  // focuses the field, then sets the text
bool typeText(CWnd& parent, int id, const std::string& text);
bool focus(CWnd* control);  // the previous focus gets its kill-focus
bool focus(CWnd& parent, int id);
bool selectCombo(CWnd* combo, int index);
bool selectCombo(CWnd& parent, int id, int index);
bool selectTab(CWnd* tabs, int index);  // TCN_SELCHANGE to the parent
bool selectListItem(CWnd* list, int index);  // -1 clears the selection; no notification
// The items selected now (any number, none included) and the one with the focus (-1: none), as a
// list reports them: the focus alone selects nothing. No notification.
bool selectListItems(CWnd* list, const std::vector<int>& selected, int focused);
bool doubleClickList(CWnd* list);            // NM_DBLCLK
bool keyDownList(CWnd* list, UINT vk);       // LVN_KEYDOWN
bool returnInList(CWnd* list);               // NM_RETURN
bool pressEnterInDialog(CWnd& dialog);       // WM_COMMAND IDOK to the dialog
// A toolbar button: WM_COMMAND (id, code 0) to the toolbar's frame; nothing when the button is
// disabled, indeterminate or missing.
bool clickToolbarButton(CWnd* toolbar, UINT id);

// Windows.
void chooseMenuCommand(CFrameWnd& frame, UINT id);  // as a menu click: WM_COMMAND id, code 0
void openMenu(CFrameWnd& frame, int popupIndex);    // WM_INITMENUPOPUP: update handlers run
bool pressKey(CWnd& w, UINT vk);  // an accelerator of the frame, else WM_KEYDOWN to `w`
// The accelerator of the frame that holds `w` (its active MDI child's first) for the key, sent as
// WM_COMMAND (id, 1) to that frame; false when there is none. In an MDI frame with children,
// Strg+F6 and Strg+Tab activate the next child, with Umschalt the one before
// (CMDIFrameWnd::MDINext), before any accelerator. The message loop does this before the focused
// window sees the key.
bool translateAccelerator(CWnd& w, UINT vk, bool ctrl, bool shift, bool alt);
void closeBox(CWnd& w);           // WM_SYSCOMMAND SC_CLOSE (when Close is enabled)
void minimizeBox(CWnd& w);        // WM_SYSCOMMAND SC_MINIMIZE
void maximizeBox(CWnd& w);        // WM_SYSCOMMAND SC_MAXIMIZE
void restoreBox(CWnd& w);         // WM_SYSCOMMAND SC_RESTORE
void resized(CWnd& w, int width, int height);  // the window's new size: WM_SIZE
void shown(CWnd& w, bool visible);             // WM_SHOWWINDOW
void dropFiles(CWnd& w, const std::vector<std::string>& files);  // WM_DROPFILES when accepted
void activateChild(CWnd& child);  // an MDI child clicked

}  // namespace user
}  // namespace platform::windows
