// The Qt 6 Widgets peers of the window class library.
//
// QtPeer draws the core's windows: frames as QMainWindow (menu bar, toolbars, status bar), the MDI
// client as QMdiArea with a QMdiSubWindow per MDI child frame (minimise, maximise, normal; Close
// greyed per child), views and dialogs as widgets holding their controls (buttons, radio buttons,
// edit fields, drop-down lists, tab bars, icon lists), and the notification-area icon where the
// desktop has one. What the user does comes back as the core's messages through user_input.h: the
// close box as WM_SYSCOMMAND SC_CLOSE, a resize as WM_SIZE, showing and hiding as WM_SHOWWINDOW,
// dropped files as WM_DROPFILES, controls as their notifications. Setting a control from the
// program never raises a notification.
//
//   int main(int argc, char** argv) {
//     platform::windows::qt::QtPeer peer(argc, argv);   // installs itself
//     return platform::windows::RunApplication(theApp, argc, argv);
//   }
//
// Tests run with QT_QPA_PLATFORM=offscreen; widgetFor gives the widget of a window for screenshots.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/windows/peer.h"

class QApplication;
class QWidget;
class QTimer;
class QSystemTrayIcon;

namespace platform::windows::qt {

// Qt's own texts in German: loads the distribution's qtbase_de.qm (package qt6-translations-l10n)
// and makes German the default locale, so Qt's dialogs (file dialogs, message box buttons) and the
// MDI windows' system menu speak German. QtPeer calls it when it is made; anything else that shows
// Qt dialogs in a QApplication of its own calls it once that exists. False (with one line on
// stderr) when the translations are not installed.
bool InstallGermanTranslations();

class QtPeer : public Peer {
 public:
  QtPeer(int& argc, char** argv);  // creates the QApplication when there is none; SetPeer(this)
  ~QtPeer() override;              // SetPeer(nullptr)

  // The outermost widget of a window (the QMdiSubWindow of an MDI child), or null.
  QWidget* widgetFor(HWND h) const;
  // Lets Qt handle pending events and the core deliver posted messages.
  void processEvents();
  // Processes events, pausing `pauseMs` between rounds, until `done` holds or `limitMs`
  // milliseconds have passed; whether `done` holds at the end (tests and benchmarks wait so).
  bool processEventsUntil(const std::function<bool()>& done, int limitMs, int pauseMs = 10);

  void windowCreated(CWnd& w) override;
  void windowDestroyed(CWnd& w) override;
  void windowChanged(CWnd& w, Aspect aspect) override;
  void wake() override;
  int runLoop() override;
  void quit(int exitCode) override;
  int runModal(CDialog& dlg) override;
  void endModal(CDialog& dlg) override;
  int messageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) override;
  bool fileDialog(bool open, std::string* path, const std::string& filter, CWnd* owner) override;
  void trayChanged() override;
  // An MDI child: least, its smallest layout with room for its view's controls where they stand, a
  // window drawn by its owner (a preview's page) kLeastPicture pixels large besides its scroll
  // bars; whole, as wide as its toolbar with every button.
  void sizeLimits(CWnd& w, POINT* least, POINT* whole) override;
  static constexpr int kLeastPicture = 64;
  bool cursorPos(POINT* p) override;
  void setCursorPos(int x, int y) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
};

}  // namespace platform::windows::qt
