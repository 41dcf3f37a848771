// Windows, their handles, and the messages between them.
//
// A CWnd is a window object; creating it issues a 32-bit handle (HWND) that names it in messages,
// in the print engine's calls and in the registry (FromHandle). Messages go by SendMessage (the
// receiver runs now and returns a result) or PostMessage (queued; PumpMessages or the
// application's loop delivers them). Every message reaches the receiver in this order:
//
//   WindowProc (overridable)  ->  OnCommand / OnNotify for WM_COMMAND / WM_NOTIFY
//                             ->  the message map (first matching entry, then the base's map)
//                             ->  DefWindowProc, the default processing
//
// Default processing: WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE, SC_MINIMIZE / SC_MAXIMIZE /
// SC_RESTORE change the show state; WM_CLOSE destroys the window; WM_PAINT validates; in a window
// with scroll bars the wheel (WM_MOUSEWHEEL, WM_MOUSEHWHEEL) and the arrow keys (WM_KEYDOWN)
// become WM_VSCROLL / WM_HSCROLL line requests; WM_GETMINMAXINFO gives the least and the whole size
// of the window as the peer draws it (see MINMAXINFO); everything else answers 0. Windows of a
// class registered with RegisterWindowClass (such as the print engine's preview control) take
// their default processing from that class's procedure.
//
// A window that is destroyed loses its handle at once; objects that delete themselves (frames,
// views) are deleted once the outermost message in progress has returned, so a handler may destroy
// its own window and return safely.
//
// A creation that fails (CreateEx, and the frames' LoadFrame and Create, returning FALSE) leaves
// no window behind and never deletes the object, whatever its kind: whoever made the object
// deletes it.
//
//   auto* frame = new CMainFrame;
//   if (!frame->LoadFrame(id)) { delete frame; return FALSE; }
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/windows/cmdtarget.h"
#include "platform/windows/menu.h"
#include "platform/windows/types.h"

namespace platform::windows {

class CFrameWnd;

// What changed in a window; the peer (if any) redraws that aspect.
enum class Aspect {
  Text,          // window text, title
  Visibility,    // shown or hidden
  ShowState,     // normal, minimised, maximised
  Geometry,      // position or size
  Enabled,
  Menu,          // the menu bar (DrawMenuBar) or its items
  SystemMenu,    // Close / Minimize / Maximize enabled states
  Items,         // a control's items (combo entries, tabs, list items, toolbar buttons, panes)
  Selection,     // a control's current selection or check state
  Focus,
  Activation,    // the active MDI child changed
  Style,
  Paint,         // invalidated: the window is to be drawn again
  Scroll,        // a scroll bar's range, page or position
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

class CWnd : public CCmdTarget {
 public:
  DECLARE_DYNAMIC(CWnd)
  WIN_DECLARE_MESSAGE_MAP()

  CWnd();
  ~CWnd() override;  // destroys the window if it still exists
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = 0;
  static CWnd* FromHandle(HWND h);  // null when no window has that handle

  // Creates the window: issues the handle, sends WM_CREATE (a result of -1 fails the creation and
  // destroys the window again), then shows it when the style holds WS_VISIBLE. `className` null or
  // empty makes a plain window; the name of a registered class makes a window of that class.
  // FALSE: no window, and the object is the caller's to delete (see above).
  virtual BOOL CreateEx(const char* className, const std::string& text, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, void* createParams = nullptr);
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual BOOL DestroyWindow();
  // Called after the window is gone. Objects with autoDelete() (frames, views, controls the
  // library made) are deleted afterwards, once no message is in progress.
  virtual void PostNcDestroy() {}
  // After the show state changed (normal, minimised, maximised), before WM_SIZE.
  virtual void OnShowStateChanged() {}
  bool autoDelete() const { return autoDelete_; }

  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Default();  // DefWindowProc with the message now being handled

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

  // Family.
  CWnd* GetParent() const;
  CWnd* GetOwner() const;  // the owner if set, else the parent
  void SetOwner(CWnd* owner);
  CWnd* GetDlgItem(int id) const;  // a direct child with that id
  int GetDlgCtrlID() const { return static_cast<int>(id_); }
  CFrameWnd* GetParentFrame() const;  // nearest frame among the ancestors
  CWnd* GetTopLevelParent() const;
  std::vector<CWnd*> GetChildren() const;
  const std::string& className() const { return className_; }

  // Text and state.
  void SetWindowText(const std::string& text);
  std::string GetWindowText() const { return text_; }
  BOOL ShowWindow(int cmdShow);  // returns whether the window was visible before
  BOOL IsWindowVisible() const;  // this window and all its ancestors visible
  bool isShown() const { return visible_; }
  BOOL IsIconic() const { return showState_ == SIZE_MINIMIZED; }
  BOOL IsZoomed() const { return showState_ == SIZE_MAXIMIZED; }
  UINT showState() const { return showState_; }  // SIZE_RESTORED, SIZE_MINIMIZED, SIZE_MAXIMIZED
  BOOL CloseWindow() { ShowWindow(SW_MINIMIZE); return TRUE; }  // minimises, as the system call
  BOOL EnableWindow(BOOL enable = TRUE);  // returns whether it was disabled before
  BOOL IsWindowEnabled() const { return enabled_; }
  DWORD GetStyle() const { return style_; }
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const RECT& r, BOOL repaint = TRUE) { MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint); }
  void GetWindowRect(RECT* r) const { *r = rect_; }  // in the parent's coordinates
  // The client area: the window less the scroll bars that its style asks for (WS_HSCROLL,
  // WS_VSCROLL, each SM_CXVSCROLL wide), which are always shown, greyed while all fits.
  void GetClientRect(RECT* r) const;
  // Scroll bars: the owner sets range, page and position (the position is kept inside the range
  // less the page); the scroll bars send WM_HSCROLL / WM_VSCROLL to this window when used.
  int SetScrollInfo(int bar, const SCROLLINFO& info, BOOL redraw = TRUE);  // returns the position
  BOOL GetScrollInfo(int bar, SCROLLINFO* info) const;
  int GetScrollPos(int bar) const { return scroll_[bar == SB_VERT].nPos; }
  // Painting: an invalid visible window receives WM_PAINT when the queue is empty, or at once
  // through UpdateWindow. The handler validates (CPaintDC, or the default processing).
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(const RECT*, BOOL erase = TRUE) { Invalidate(erase); }
  void ValidateRect() { invalid_ = false; }
  bool isInvalid() const { return invalid_; }
  void UpdateWindow();
  CWnd* SetFocus();
  static CWnd* GetFocus();

  // Menus. GetMenu is the menu bar that the window shows (frames); the system menu holds Close,
  // Minimize, Maximize and Restore, each greyed or enabled per window.
  virtual CMenu* GetMenu() const { return nullptr; }
  void DrawMenuBar();
  CMenu* GetSystemMenu(BOOL revert);
  bool systemCommandEnabled(UINT sc) const;  // SC_CLOSE, SC_MINIMIZE, SC_MAXIMIZE

  void DragAcceptFiles(BOOL accept = TRUE) { acceptFiles_ = accept != 0; }
  bool acceptsFiles() const { return acceptFiles_; }

  // Help: asks the application's help hook (see app.h); there is no help viewer of our own.
  virtual void WinHelp(DWORD data, UINT cmd = HELP_FINDER);
  int MessageBox(const std::string& text, const std::string& caption = "", UINT type = MB_OK);

  // For the peer: its widget for this window, and whether the window may be drawn.
  void* peerData = nullptr;
  void notifyPeer(Aspect aspect);

  // Used by the peer and by user-input helpers: record a new size or show state that happened
  // outside (the user resized the window) without telling the peer back.
  void setGeometryFromOutside(const RECT& r);
  void setShowStateFromOutside(UINT state);
  void setVisibleFromOutside(bool visible) { applyShow(visible ? SW_SHOW : SW_HIDE, false); }

 protected:
  bool autoDelete_ = false;  // delete the object after its window is gone (set by frames, views)
  // Destroys the window of a creation that failed after the handle was issued, keeping the object
  // (the caller of the creation deletes it).
  void destroyFailedCreation();

 private:
  friend class WindowRegistry;
  friend class CMenu;
  void applyShow(int cmdShow, bool tellPeer);
  void resized(bool tellPeer);

  std::string className_;
  std::string text_;
  HWND parent_ = 0;
  HWND owner_ = 0;
  UINT id_ = 0;
  DWORD style_ = 0;
  RECT rect_;
  RECT restoreRect_;
  bool visible_ = false;
  bool enabled_ = true;
  bool invalid_ = false;
  bool acceptFiles_ = false;
  int creating_ = 0;
  SCROLLINFO scroll_[2];  // inside a creation: a destroyed window is not deleted (the caller does)
  UINT showState_ = SIZE_RESTORED;
  std::unique_ptr<CMenu> systemMenu_;
  WNDPROC classProc_ = nullptr;
};

// Plain functions on handles, for code that holds only a handle (the print engine).
LRESULT SendMessage(HWND h, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);  // 0 for no window
BOOL PostMessage(HWND h, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);     // FALSE for no window
BOOL IsWindow(HWND h);
BOOL DestroyWindow(HWND h);
LRESULT DefWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
HWND GetDlgItem(HWND dialog, int id);
std::string GetWindowText(HWND h);
BOOL InvalidateRect(HWND h, const RECT* r, BOOL erase);
int SetScrollInfo(HWND h, int bar, const SCROLLINFO* info, BOOL redraw);  // 0 for no window
BOOL GetScrollInfo(HWND h, int bar, SCROLLINFO* info);
BOOL GetClientRect(HWND h, RECT* r);

// Window classes that others register (the print engine's preview control). A window of such a
// class hands every message to `proc`, which calls DefWindowProc for what it does not take.
BOOL RegisterWindowClass(const std::string& name, WNDPROC proc);
BOOL UnregisterWindowClass(const std::string& name);
bool IsWindowClassRegistered(const std::string& name);

// The posted-message queue.
struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
void PostQuitMessage(int exitCode);
bool quitPosted(int* exitCode = nullptr);
void clearQuit();
// Delivers every posted message (and those they post), then WM_PAINT to invalid visible windows.
// Returns the number of messages delivered.
int PumpMessages();
// Deletes the window objects whose windows are gone; done by the pump and after each outermost
// message. Tests call it to be sure.
void FlushDeferredDeletes();
// All windows now alive, in creation order.
std::vector<HWND> AllWindows();

// Debug trace: lines that the library and the programs write for developers (stderr).
void Trace(const std::string& line);

// Assertions with file and line: the program stops with a message on stderr.
[[noreturn]] void AssertFailed(const char* expr, const char* file, int line);
#define WIN_ASSERT(e) ((e) ? (void)0 : ::platform::windows::AssertFailed(#e, __FILE__, __LINE__))

template <class T>
CWnd* MessageMapBuilder<T>::fromHandle(HWND h) {
  return CWnd::FromHandle(h);
}

// Begin and end painting: validates the window.
class CPaintDC {
 public:
  explicit CPaintDC(CWnd* w) : w_(w) {}
  ~CPaintDC() { if (CWnd::FromHandle(h_)) w_->ValidateRect(); }

 private:
  CWnd* w_;
  HWND h_ = w_ ? w_->m_hWnd : 0;
};

}  // namespace platform::windows
