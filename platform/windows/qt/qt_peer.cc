/*
 * Connects the core's windows to Qt widgets. QtPeer is the peer the core calls, installed with
 * SetPeer, when a window is created, changed or destroyed. Impl keeps one Entry per handle, and
 * windowChanged dispatches each changed aspect to a sync method that updates those widgets. User
 * actions reach the core through user:: calls, several of them deferred with `later`. The counter
 * `syncing`, raised by Sync, marks updates the peer makes itself, so the focus handler and menu
 * scheduling ignore them. A 200 ms timer pumps the core's messages and runs the application's idle
 * handler, while runLoop, runModal and the dialogs run Qt's own loops.
 */
#include "platform/windows/qt/qt_peer.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <QUrl>
#include <QWidgetAction>

#include "platform/windows/afx.h"
#include "platform/windows/qt/qt_impl.h"
#include "platform/windows/qt/qt_start.h"

namespace platform::windows::qt {

namespace {

// The live peer: set by the constructor, cleared by the destructor.
QtPeer* g_peer = nullptr;

}  // namespace

// Chooses the setter by widget kind. A line edit is set only when its text differs, because
// setting the text moves the cursor to the end while the user types. Any widget not matched gets
// the text as its window title.
void QtPeer::Impl::syncText(CWnd& w, Entry& e) {
  QString t = q(w.GetWindowText());
  if (auto* edit = qobject_cast<QLineEdit*>(e.outer)) {
    if (edit->text() != t) edit->setText(t);
  } else if (auto* b = qobject_cast<QAbstractButton*>(e.outer)) {
    b->setText(t);
  } else if (auto* l = qobject_cast<QLabel*>(e.outer)) {
    l->setText(breakable(t));
  } else if (auto* g = qobject_cast<QGroupBox*>(e.outer)) {
    g->setTitle(t);
  } else if (e.outer) {
    e.outer->setWindowTitle(t);
  }
}

// Toolbars, status bars and MDI areas are left to the widgets that hold them. A control placed on
// a toolbar is shown or hidden through its QWidgetAction, since the toolbar owns the widget.
// Everything else is hidden, or shown in the core's show state, marked as the peer's own change.
void QtPeer::Impl::syncVisibility(CWnd& w, Entry& e) {
  if (!e.outer || qobject_cast<QToolBar*>(e.outer) || qobject_cast<QStatusBar*>(e.outer) || qobject_cast<QMdiArea*>(e.outer))
    return;
  if (dynamic_cast<CDialog*>(&w)) return;  // shown by runModal
  if (CWnd* p = w.GetParent(); p && dynamic_cast<CToolBar*>(p)) {
    if (Entry* pe = entry(p->m_hWnd))
      if (auto it = pe->toolWidgets.find(w.m_hWnd); it != pe->toolWidgets.end() && it->second)
        it->second->setVisible(w.isShown());
    return;
  }
  setSyncing(e.outer, true);
  if (!w.isShown()) e.outer->hide();
  else syncShowState(w, e);
  setSyncing(e.outer, false);
}

// Only FrameWindow and SubWindow carry the flag; for any other widget this does nothing.
void QtPeer::Impl::setSyncing(QWidget* widget, bool on) {
  if (auto* f = dynamic_cast<FrameWindow*>(widget)) f->syncing = on;
  if (auto* f = dynamic_cast<SubWindow*>(widget)) f->syncing = on;
}

// A normal state calls showNormal only when the widget is minimized or maximized. For example, a
// core window restored while its widget is maximized is un-maximized; otherwise plain show is
// enough.
void QtPeer::Impl::syncShowState(CWnd& w, Entry& e) {
  if (!w.isShown()) return;
  setSyncing(e.outer, true);
  switch (w.showState()) {
    case SIZE_MINIMIZED: e.outer->showMinimized(); break;
    case SIZE_MAXIMIZED: e.outer->showMaximized(); break;
    default:
      if (e.outer->isMinimized() || e.outer->isMaximized()) e.outer->showNormal();
      else e.outer->show();
  }
  setSyncing(e.outer, false);
}

// Lists, combo boxes and tab bars are rebuilt from the core's items under a QSignalBlocker. The
// clearing and refilling therefore do not come back to the core as selections by the user.
// Owner-drawn widgets are only redrawn.
void QtPeer::Impl::syncItems(CWnd& w, Entry& e) {
  Sync sync(this);
  if (auto* od = dynamic_cast<OwnerDrawn*>(e.outer.data())) return od->redraw();
  if (auto* sb = dynamic_cast<CStatusBar*>(&w)) return syncStatusBar(*sb, e);
  if (auto* tb = dynamic_cast<CToolBar*>(&w)) return syncToolbar(*tb);
  if (auto* c = dynamic_cast<CComboBox*>(&w)) {
    auto* combo = qobject_cast<QComboBox*>(e.outer);
    if (!combo) return;
    QSignalBlocker block(combo);
    combo->clear();
    for (const auto& item : c->items()) combo->addItem(q(item));
    combo->setCurrentIndex(c->GetCurSel());
    return;
  }
  if (auto* t = dynamic_cast<CTabCtrl*>(&w)) {
    auto* tabs = qobject_cast<QTabBar*>(e.outer);
    if (!tabs) return;
    QSignalBlocker block(tabs);
    while (tabs->count()) tabs->removeTab(0);
    for (const auto& tab : t->tabs()) tabs->addTab(q(tab.text));
    tabs->setCurrentIndex(t->GetCurSel());
    return;
  }
  if (auto* l = dynamic_cast<CListCtrl*>(&w)) {
    auto* list = qobject_cast<QListWidget*>(e.outer);
    if (!list) return;
    QSignalBlocker block(list);
    list->clear();
    DWORD bk = l->bkColor();
    // The value 0xFFFFFFFF leaves the palette as it is. Otherwise the low byte is red, then green,
    // then blue: 0x000080FF gives red 255, green 128, blue 0.
    if (bk != 0xFFFFFFFF) {
      QPalette pal = list->palette();
      pal.setColor(QPalette::Base, QColor(bk & 0xFF, (bk >> 8) & 0xFF, (bk >> 16) & 0xFF));
      list->setPalette(pal);
    }
    CImageList* images = l->GetImageList(LVSIL_NORMAL);
    for (const auto& item : l->items()) {
      auto* li = new QListWidgetItem(q(item.text), list);
      if (images)
        if (HICON icon = images->icon(item.image)) li->setIcon(QIcon(q(IconFile(icon))));
      li->setSelected(item.state & LVIS_SELECTED);
    }
    return;
  }
}

// Updates only check and selection state, never the items, under signal blockers for the same
// reason as syncItems. List selections are copied up to the shorter of the two item counts.
void QtPeer::Impl::syncSelection(CWnd& w, Entry& e) {
  Sync sync(this);
  if (auto* b = dynamic_cast<CButton*>(&w)) {
    if (auto* button = qobject_cast<QAbstractButton*>(e.outer)) {
      QSignalBlocker block(button);
      button->setChecked(b->GetCheck() != 0);
    }
  } else if (auto* c = dynamic_cast<CComboBox*>(&w)) {
    if (auto* combo = qobject_cast<QComboBox*>(e.outer)) {
      QSignalBlocker block(combo);
      combo->setCurrentIndex(c->GetCurSel());
    }
  } else if (auto* t = dynamic_cast<CTabCtrl*>(&w)) {
    if (auto* tabs = qobject_cast<QTabBar*>(e.outer)) {
      QSignalBlocker block(tabs);
      tabs->setCurrentIndex(t->GetCurSel());
    }
  } else if (auto* l = dynamic_cast<CListCtrl*>(&w)) {
    if (auto* list = qobject_cast<QListWidget*>(e.outer)) {
      QSignalBlocker block(list);
      for (int i = 0; i < list->count() && i < l->GetItemCount(); ++i)
        list->item(i)->setSelected(l->GetItemState(i, LVIS_SELECTED) != 0);
    }
  }
}

// A first pass finds one widening factor; a second pass scales every child's left edge and width,
// and the dialog's width, by it. Tops and heights stay. A label is skipped when its longest word
// fits and its wrapped height fits. Otherwise it needs its whole text spread over its lines with
// 20% slack. Example: a 100×16 label, line spacing 16, so 1 line, text 150 px, longest word 40:
// need = max(40, 180) + 4 = 184 and factor = min(2, 1.84) = 1.84, making the width round(184.0) =
// 184.
void QtPeer::Impl::fitLabels(CDialog& dlg, QDialog* qd) {
  double factor = 1.0;
  for (CWnd* c : dlg.GetChildren()) {
    Entry* ce = entry(c->m_hWnd);
    auto* label = ce ? qobject_cast<QLabel*>(ce->outer) : nullptr;
    RECT r;
    c->GetWindowRect(&r);
    if (!label || r.Width() <= 0) continue;
    QFontMetrics fm(label->font());
    int longestWord = 0;
    for (const QString& word : label->text().split(' ', Qt::SkipEmptyParts))
      longestWord = std::max(longestWord, fm.horizontalAdvance(word));
    int lines = std::max(1, r.Height() / std::max(fm.lineSpacing(), 1));
    int need = std::max(longestWord, fm.horizontalAdvance(label->text()) * 6 / (5 * lines)) + 4;
    if (longestWord + 4 <= r.Width() && label->heightForWidth(r.Width()) <= std::max(r.Height(), fm.lineSpacing()))
      continue;
    factor = std::max(factor, std::min(2.0, static_cast<double>(need) / r.Width()));
  }
  if (factor <= 1.0) return;
  auto scaled = [factor](int v) { return static_cast<int>(v * factor + 0.5); };
  for (CWnd* c : dlg.GetChildren()) {
    Entry* ce = entry(c->m_hWnd);
    if (!ce || !ce->outer) continue;
    RECT r;
    c->GetWindowRect(&r);
    ce->outer->setGeometry(scaled(r.left), r.top, scaled(r.Width()), r.Height());
  }
  qd->resize(scaled(qd->width()), qd->height());
}

// Makes the Qt MDI area show the core's active child as active. Sync keeps the resulting focus
// change from being reported back to the core.
void QtPeer::Impl::syncActivation(CMDIFrameWnd& main) {
  Entry* e = entry(main.m_hWndMDIClient);
  if (!e || !e->mdi) return;
  CMDIChildWnd* child = main.MDIGetActive();
  Entry* ce = child ? entry(child->m_hWnd) : nullptr;
  auto* sub = ce ? qobject_cast<QMdiSubWindow*>(ce->outer) : nullptr;
  Sync sync(this);
  // No child active: none is drawn as the active one either.
  if (e->mdi->activeSubWindow() != sub) e->mdi->setActiveSubWindow(sub);
}

// Installs Qt's German translations at most once per process. It needs an application object. A
// failed load deletes the translator, reports on stderr and returns false, and a later call tries
// again. The translator is parented to the application, which owns it.
bool InstallGermanTranslations() {
  static bool installed = false;
  if (installed) return true;
  if (!QCoreApplication::instance()) return false;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    std::fprintf(stderr, "Qt: die deutschen \xC3\x9C" "bersetzungen (qtbase_de.qm) fehlen\n");
    return false;
  }
  QCoreApplication::installTranslator(translator);
  installed = true;
  return true;
}

// An existing QApplication is reused; only when there is none does the peer create and own one.
QtPeer::QtPeer(int& argc, char** argv) : d_(std::make_unique<Impl>()) {
  if (!QApplication::instance()) {
    QtStart start;  // without a display: one German line and exit code 1
    d_->ownApp = std::make_unique<QApplication>(argc, argv);
  }
  InstallGermanTranslations();
  g_peer = this;
  SetPeer(this);
  // Key state for the core comes from Qt's modifiers: only Shift, Control and Alt are answered,
  // and any other key reads as up.
  SetKeyStateProvider([](int vk) {
    Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    return (vk == VK_SHIFT && (m & Qt::ShiftModifier)) || (vk == VK_CONTROL && (m & Qt::ControlModifier)) ||
           (vk == VK_MENU && (m & Qt::AltModifier));
  });
  d_->keys = new KeyFilter(qApp);
  qApp->installEventFilter(d_->keys);
  // Every 200 ms the core's messages are pumped and the application's idle handler runs, even
  // while Qt runs a modal loop.
  d_->idle = new QTimer(qApp);
  d_->idle->setInterval(200);
  QObject::connect(d_->idle, &QTimer::timeout, qApp, [] {
    PumpMessages();
    if (CWinApp* app = AfxGetApp()) app->OnIdle(0);
  });
  d_->idle->start();
  // Focus the user moves to an edit, button, combo box, list or owner-drawn widget is reported to
  // the core. Changes made while the peer is syncing are ignored.
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [this](QWidget*, QWidget* now) {
    if (d_->syncing || !now) return;
    HWND h = handleOf(now);
    CWnd* w = core(h);
    if (w && (dynamic_cast<CEdit*>(w) || dynamic_cast<CButton*>(w) || dynamic_cast<CComboBox*>(w) ||
              dynamic_cast<CListCtrl*>(w) || dynamic_cast<OwnerDrawn*>(d_->entry(h) ? d_->entry(h)->outer.data() : nullptr)))
      user::focus(w);
  });
}

// The peer is detached from the core first. Only widgets without a parent are deleted, since child
// widgets go with their parents.
QtPeer::~QtPeer() {
  if (GetPeer() == this) SetPeer(nullptr);
  SetKeyStateProvider(nullptr);
  g_peer = nullptr;
  delete d_->idle;
  if (d_->keys) qApp->removeEventFilter(d_->keys);
  delete d_->keys;
  d_->tray.clear();
  for (auto& [h, e] : d_->entries)
    if (e.outer && !e.outer->parent()) delete e.outer.data();
  d_->entries.clear();
}

QWidget* QtPeer::widgetFor(HWND h) const {
  auto it = d_->entries.find(h);
  return it == d_->entries.end() ? nullptr : it->second.outer.data();
}

// Five rounds alternate Qt events and core messages, so work that one side posts for the other is
// handled within a single call.
void QtPeer::processEvents() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    PumpMessages();
  }
}

// `done` is checked after each round and once more after the deadline, so a condition met during
// the last pause still counts. A limit of 0 gives only that final check.
bool QtPeer::processEventsUntil(const std::function<bool()>& done, int limitMs, int pauseMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < end) {
    processEvents();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return done();
}

void QtPeer::windowCreated(CWnd& w) { d_->create(w); }

// The Entry is copied because erasing invalidates the map's element. The widget loses its handle
// property and is deleted by the event loop rather than at once.
void QtPeer::windowDestroyed(CWnd& w) {
  auto it = d_->entries.find(w.m_hWnd);
  if (it == d_->entries.end()) return;
  Impl::Entry e = it->second;
  d_->entries.erase(it);
  if (e.outer) {
    e.outer->setProperty(kHandleProperty, QVariant());
    Impl::setSyncing(e.outer, true);  // hidden as it goes, not by the user
    e.outer->hide();
    e.outer->deleteLater();
  }
}

void QtPeer::windowChanged(CWnd& w, Aspect aspect) {
  Impl::Entry* e = d_->entry(w.m_hWnd);
  if (!e) return;
  switch (aspect) {
    case Aspect::Text:
      d_->syncText(w, *e);
      break;
    case Aspect::Visibility:
    case Aspect::ShowState:
      d_->syncVisibility(w, *e);
      break;
    case Aspect::Geometry: {
      // Views and top-level frames are not placed from the core's rectangle. A top-level frame is
      // only resized, leaving its position to the window manager.
      if (!e->outer || dynamic_cast<CView*>(&w) || (dynamic_cast<CFrameWnd*>(&w) && !w.GetParent())) {
        if (e->outer && dynamic_cast<CFrameWnd*>(&w) && !w.GetParent()) {
          RECT r;
          w.GetWindowRect(&r);
          e->outer->resize(r.Width(), r.Height());
        }
        break;
      }
      if (dynamic_cast<CToolBar*>(w.GetParent())) break;  // laid out by the toolbar
      RECT r;
      w.GetWindowRect(&r);
      e->outer->setGeometry(r.left, r.top, r.Width(), r.Height());
      break;
    }
    case Aspect::Enabled:
      if (e->outer) e->outer->setEnabled(w.IsWindowEnabled());
      break;
    case Aspect::Menu:
      // Menu changes while `syncing` is raised come from the update handlers of an opening menu,
      // which refills itself.
      if (!d_->syncing) d_->scheduleMenu(w.m_hWnd);
      break;
    case Aspect::SystemMenu:
      d_->syncSystemMenu(w, *e);
      break;
    case Aspect::Items:
      d_->syncItems(w, *e);
      break;
    case Aspect::Selection:
      d_->syncSelection(w, *e);
      break;
    case Aspect::Focus:
      if (e->outer && !d_->syncing) {
        // Sync keeps the focus handler from reporting this change back to the core.
        Impl::Sync sync(d_.get());
        e->outer->setFocus();
      }
      break;
    case Aspect::Activation:
      if (auto* main = dynamic_cast<CMDIFrameWnd*>(&w)) d_->syncActivation(*main);
      break;
    case Aspect::Style:
    case Aspect::Scroll:
      if (auto* od = dynamic_cast<OwnerDrawn*>(e->outer.data())) od->syncScroll();
      break;
    case Aspect::Paint:
      if (auto* od = dynamic_cast<OwnerDrawn*>(e->outer.data())) od->redraw();
      else if (e->outer) e->outer->update();
      break;
  }
}

// At most one pump is pending at a time, however often the core wakes the peer.
void QtPeer::wake() {
  if (d_->wakePending) return;
  d_->wakePending = true;
  later([this] {
    d_->wakePending = false;
    PumpMessages();
  });
}

// A quit posted before the loop starts returns its code without entering Qt's loop.
int QtPeer::runLoop() {
  int code = 0;
  if (quitPosted(&code)) return code;
  return QApplication::exec();
}

void QtPeer::quit(int exitCode) {
  d_->exitCode = exitCode;
  QCoreApplication::exit(exitCode);
}

// Without a QDialog the dialog ends at once with IDCANCEL. Child widgets the core marks shown are
// shown, and labels are fitted before the modal loop. The result is the core dialog's, not the
// return value of exec.
int QtPeer::runModal(CDialog& dlg) {
  Impl::Entry* e = d_->entry(dlg.m_hWnd);
  auto* qd = e ? qobject_cast<QDialog*>(e->outer) : nullptr;
  if (!qd) {
    dlg.EndDialog(IDCANCEL);
    return IDCANCEL;
  }
  for (CWnd* c : dlg.GetChildren())
    if (Impl::Entry* ce = d_->entry(c->m_hWnd); ce && ce->outer && c->isShown()) ce->outer->show();
  d_->fitLabels(dlg, qd);
  qd->exec();
  return dlg.result();
}

// Closes the Qt dialog with the result the core dialog holds.
void QtPeer::endModal(CDialog& dlg) {
  Impl::Entry* e = d_->entry(dlg.m_hWnd);
  if (auto* qd = e ? qobject_cast<QDialog*>(e->outer) : nullptr) qd->done(dlg.result());
}

// Bits 0xF0 choose the icon and bits 0xF choose the buttons; an unknown value gives no icon or OK
// alone. Any answer other than OK, Yes or No, such as closing the box, returns IDCANCEL.
int QtPeer::messageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) {
  Impl::Entry* e = owner ? d_->entry(owner->m_hWnd) : nullptr;
  QWidget* parent = e ? e->outer.data() : nullptr;
  QMessageBox box(parent);
  box.setWindowTitle(q(caption));
  box.setTextFormat(Qt::PlainText);  // a file name or an engine's line is shown as it is
  box.setText(breakable(q(text)));
  switch (type & 0xF0) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  switch (type & 0xF) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
  }
}

// `path` supplies the starting name and receives the choice. On cancel the result is false and
// `path` is left unchanged.
bool QtPeer::fileDialog(bool open, std::string* path, const std::string& filter, CWnd* owner) {
  Impl::Entry* e = owner ? d_->entry(owner->m_hWnd) : nullptr;
  QWidget* parent = e ? e->outer.data() : nullptr;
  QString chosen = open ? QFileDialog::getOpenFileName(parent, QString(), QFile::decodeName(path->c_str()), q(filter))
                        : QFileDialog::getSaveFileName(parent, QString(), QFile::decodeName(path->c_str()), q(filter));
  if (chosen.isEmpty()) return false;
  *path = fileName(chosen);
  return true;
}

// Every change recreates all tray icons. Without a system tray nothing is done, so icons already
// shown stay.
void QtPeer::trayChanged() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;  // the desktop has no notification area
  d_->tray.clear();
  for (const TrayIcon& t : trayIcons()) {
    auto icon = std::make_unique<QSystemTrayIcon>(QIcon(q(IconFile(t.icon))));
    icon->setToolTip(q(t.tip));
    icon->show();
    d_->tray.push_back(std::move(icon));
  }
}

// Both sizes are zero except for MDI children. Example: sub-window 400 wide, inner widget 390, so
// borders = 10. An owner-drawn view child at left 20 then needs viewWidth + 10 across, or the
// chrome width if that is larger. The largest size has the same height and is at least the size
// hint's width.
void QtPeer::sizeLimits(CWnd& w, POINT* least, POINT* whole) {
  *least = POINT{};
  *whole = POINT{};
  Impl::Entry* e = d_->entry(w.m_hWnd);
  auto* sub = e ? qobject_cast<QMdiSubWindow*>(e->outer) : nullptr;
  if (!sub) return;
  // Title bar, borders and toolbar: the child's smallest layout, in which the view takes no room.
  QSize chrome = sub->minimumSizeHint();
  // The view's controls where they stand: a window drawn by its owner (a preview's page) with room
  // for a least picture and its scroll bars, any other at its height.
  int viewWidth = 0, viewHeight = 0;
  auto* frame = dynamic_cast<CFrameWnd*>(&w);
  if (CView* view = frame ? frame->GetActiveView() : nullptr) {
    for (CWnd* c : view->GetChildren()) {
      if (!c->isShown()) continue;
      RECT r;
      c->GetWindowRect(&r);
      Impl::Entry* ce = d_->entry(c->m_hWnd);
      bool drawnByOwner = ce && dynamic_cast<OwnerDrawn*>(ce->outer.data());
      int picture = kLeastPicture + SM_CXVSCROLL;
      viewHeight = std::max(viewHeight, static_cast<int>(r.top) + (drawnByOwner ? picture : r.Height()));
      if (drawnByOwner) viewWidth = std::max(viewWidth, static_cast<int>(r.left) + picture);
    }
  }
  int borders = sub->width() - (sub->widget() ? sub->widget()->width() : sub->width());
  least->x = std::max(chrome.width(), viewWidth + std::max(borders, 0));
  least->y = chrome.height() + viewHeight;
  whole->x = std::max(sub->sizeHint().width(), static_cast<int>(least->x));
  whole->y = least->y;
}

// Always succeeds and gives the cursor in Qt's global screen coordinates.
bool QtPeer::cursorPos(POINT* p) {
  QPoint c = QCursor::pos();
  p->x = c.x();
  p->y = c.y();
  return true;
}

void QtPeer::setCursorPos(int x, int y) { QCursor::setPos(x, y); }

}  // namespace platform::windows::qt
