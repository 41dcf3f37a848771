// The state of the Qt peers (QtPeer::Impl): the widgets of each core window and what keeps them in
// step. Internal to the peers: qt_widget_factory.cc creates the widgets, qt_peer.cc follows the
// windows' changes, qt_bars.cc keeps menus, toolbars and status bars in step with the core's.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/windows/qt/qt_peer.h"
#include "platform/windows/qt/qt_widgets.h"

namespace platform::windows::qt {

struct QtPeer::Impl {
  struct Entry {
    QPointer<QWidget> outer;   // the widget that stands for the window
    QPointer<QMainWindow> host;  // frames: where bars and the view go
    QPointer<QWidget> content;   // where child controls go
    QPointer<QMdiArea> mdi;
    std::vector<QPointer<QLabel>> panes;
    std::vector<std::pair<UINT, BYTE>> toolShape;  // id and style per button, for rebuilds
    std::vector<QPointer<QAction>> toolActions;
    std::map<HWND, QPointer<QWidgetAction>> toolWidgets;
    UINT trayFlags = 0;
  };
  std::unique_ptr<QApplication> ownApp;
  std::map<HWND, Entry> entries;
  int syncing = 0;
  bool wakePending = false;
  bool menuPending = false;
  std::map<HWND, bool> menuDirty;
  QTimer* idle = nullptr;
  QObject* keys = nullptr;
  std::vector<std::unique_ptr<QSystemTrayIcon>> tray;
  int exitCode = 0;

  struct Sync {
    explicit Sync(Impl* d) : d_(d) { ++d_->syncing; }
    ~Sync() { --d_->syncing; }
    Impl* d_;
  };

  Entry* entry(HWND h) {
    auto it = entries.find(h);
    return it == entries.end() ? nullptr : &it->second;
  }

  QWidget* parentContent(CWnd& w) {
    CWnd* p = w.GetParent();
    Entry* e = p ? entry(p->m_hWnd) : nullptr;
    return e ? e->content.data() : nullptr;
  }

  QMainWindow* parentHost(CWnd& w) {
    CWnd* p = w.GetParent();
    Entry* e = p ? entry(p->m_hWnd) : nullptr;
    return e ? e->host.data() : nullptr;
  }

  // The widgets of a new window (qt_widget_factory.cc), and keeping them in step with it (qt_peer.cc).
  void create(CWnd& w);
  void syncText(CWnd& w, Entry& e);
  void syncVisibility(CWnd& w, Entry& e);
  static void setSyncing(QWidget* widget, bool on);
  void syncShowState(CWnd& w, Entry& e);
  // Menus and bars (qt_bars.cc).
  void syncSystemMenu(CWnd& w, Entry& e);
  void fillMenu(QMenu* qm, CMenu* m, HWND frame);
  void syncMenuBar(HWND h);
  void scheduleMenu(HWND frame);
  void syncStatusBar(CStatusBar& sb, Entry& e);
  void syncToolbar(CToolBar& tb);
  // Again qt_peer.cc.
  void syncItems(CWnd& w, Entry& e);
  void syncSelection(CWnd& w, Entry& e);

  // Labels keep their whole text: when a label's text does not fit its place, even wrapped, the
  // dialog's controls are spread wider, all by one factor (at most double), so none overlaps.
  void fitLabels(CDialog& dlg, QDialog* qd);
  void syncActivation(CMDIFrameWnd& main);
};

}  // namespace platform::windows::qt
