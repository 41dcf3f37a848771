// The toolkit side of the library: a peer draws the core's windows and brings the user's actions
// back as the core's messages. Without a peer the library runs headless (tests); the Qt 6 Widgets
// peer lives in qt/.
//
// The core tells the peer what it created, destroyed or changed; the peer reads the core objects
// (menus, toolbar buttons, combo entries, ...) and mirrors them. A peer never calls a program's
// handler directly: user actions go through user_input.h, which sends the messages the program
// expects (WM_SYSCOMMAND SC_CLOSE for the close box, WM_SIZE, WM_SHOWWINDOW, WM_DROPFILES,
// WM_COMMAND and WM_NOTIFY from controls).
#pragma once

#include <string>

#include "platform/windows/types.h"
#include "platform/windows/wnd.h"

namespace platform::windows {

class CDialog;

class Peer {
 public:
  virtual ~Peer() = default;
  virtual void windowCreated(CWnd& w) = 0;  // after WM_CREATE succeeded
  virtual void windowDestroyed(CWnd& w) = 0;  // before the handle goes
  virtual void windowChanged(CWnd& w, Aspect aspect) = 0;
  virtual void wake() = 0;  // a message was posted: deliver it soon (PumpMessages)
  virtual int runLoop() = 0;  // the application's message loop, until quit
  virtual void quit(int exitCode) = 0;
  virtual int runModal(CDialog& dlg) = 0;  // returns when the dialog has ended
  virtual void endModal(CDialog& dlg) = 0;
  virtual int messageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) = 0;
  // Open or save dialog; `filter` is "Name (*.ext)". FALSE when cancelled.
  virtual bool fileDialog(bool open, std::string* path, const std::string& filter, CWnd* owner) = 0;
  virtual void trayChanged() = 0;
  // The window's least and whole sizes as drawn (see MINMAXINFO); 0 where that is no concern.
  virtual void sizeLimits(CWnd& w, POINT* least, POINT* whole) = 0;
  virtual bool cursorPos(POINT* p) = 0;
  virtual void setCursorPos(int x, int y) = 0;
};

void SetPeer(Peer* peer);  // null: headless
Peer* GetPeer();

}  // namespace platform::windows
