#include "platform/windows/qt/qt_peer.h"

#include <cstdio>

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

namespace platform::windows::qt {

namespace {

QtPeer* g_peer = nullptr;
const char* kHandleProperty = "winlib_hwnd";

// Texts are UTF-8; bytes that are not (a file name written in a single-byte code page) are shown
// as Latin-1, so "M\xFCller" reads "Müller" rather than "M?ller".
QString q(const std::string& s) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
  if (utf8.hasError()) return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
  return text;
}
std::string s(const QString& q) { return q.toStdString(); }
// A file name as the file system spells it (its bytes, whatever their encoding).
std::string fileName(const QString& q) { return QFile::encodeName(q).toStdString(); }

// A text from a file or the engine in a message box or a label: words longer than a line may
// break after a path separator or punctuation (a zero-width space there), so nothing is cut off.
QString breakable(const QString& text) {
  QString out;
  int run = 0;
  for (QChar c : text) {
    out += c;
    run = c.isSpace() ? 0 : run + 1;
    if (run > 30 && (c == '/' || c == '\\' || c == '_' || c == '-' || c == '.')) {
      out += QChar(0x200B);
      run = 0;
    }
  }
  return out;
}

CWnd* core(HWND h) { return CWnd::FromHandle(h); }

HWND handleOf(const QObject* o) {
  for (; o; o = o->parent()) {
    QVariant v = o->property(kHandleProperty);
    if (v.isValid()) return v.toUInt();
  }
  return 0;
}

// Runs `f` after the current event: a handler may destroy the widget that called it.
template <class F>
void later(F f) {
  QTimer::singleShot(0, qApp, f);
}

UINT stateOf(const QWidget* w) {
  if (w->isMinimized()) return SIZE_MINIMIZED;
  if (w->isMaximized()) return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

// A window of a registered class (the print engine's preview control): its class procedure paints
// it on WM_PRINTCLIENT (0x0318) with the address of a QPainter; its Items aspect asks for a repaint.
// The scroll bars that its style asks for stand at its right and bottom edges, mirror the core's
// scroll information and send WM_HSCROLL / WM_VSCROLL. The wheel goes to it as WM_MOUSEWHEEL, a
// sideways wheel or Shift with the wheel as WM_MOUSEHWHEEL; a click gives it the focus.
class OwnerDrawn : public QWidget {
 public:
  OwnerDrawn(HWND h, QWidget* parent) : QWidget(parent), h_(h) {
    canvas_ = new Canvas(this);
    for (int bar : {SB_HORZ, SB_VERT}) {
      auto* sb = new QScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, this);
      sb->setFocusPolicy(Qt::NoFocus);
      QObject::connect(sb, &QAbstractSlider::actionTriggered, sb, [this, bar, sb](int action) {
        scrollAction(bar, sb, action);
      });
      QObject::connect(sb, &QAbstractSlider::sliderReleased, sb, [this, bar, sb] {
        send(bar, SB_THUMBPOSITION, sb->sliderPosition());
        send(bar, SB_ENDSCROLL, 0);
      });
      bars_[bar] = sb;
    }
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(canvas_);
    syncScroll();
  }
  // The scroll bars from the core's style and scroll information.
  void syncScroll() {
    CWnd* w = core(h_);
    if (!w) return;
    for (int bar : {SB_HORZ, SB_VERT}) {
      QScrollBar* sb = bars_[bar];
      bool wanted = (w->GetStyle() & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
      sb->setVisible(wanted);
      SCROLLINFO si;
      si.fMask = SIF_ALL;
      w->GetScrollInfo(bar, &si);
      QSignalBlocker block(sb);
      int page = static_cast<int>(si.nPage);
      sb->setRange(si.nMin, std::max(si.nMin, si.nMax - std::max(page - 1, 0)));
      sb->setPageStep(std::max(page, 1));
      sb->setSingleStep(std::max(page / 10, 1));
      sb->setValue(si.nPos);
      sb->setEnabled(sb->maximum() > sb->minimum());
    }
    layoutParts();
  }
  QScrollBar* scrollBar(int bar) const { return bars_[bar]; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    layoutParts();
  }

 private:
  class Canvas : public QWidget {
   public:
    explicit Canvas(OwnerDrawn* owner) : QWidget(owner), owner_(owner) {
      setAutoFillBackground(true);
      QPalette pal = palette();
      pal.setColor(QPalette::Window, Qt::white);
      setPalette(pal);
      setFocusPolicy(Qt::StrongFocus);
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      SendMessage(owner_->h_, 0x0318, reinterpret_cast<WPARAM>(&p), 0);
    }
    void wheelEvent(QWheelEvent* e) override {
      QPoint d = e->angleDelta();
      bool sideways = d.x() != 0 || (e->modifiers() & Qt::ShiftModifier);
      int delta = d.x() != 0 ? -d.x() : d.y();
      if (sideways && d.x() == 0) delta = -d.y();  // Shift with the wheel: down scrolls right
      WORD keys = static_cast<WORD>(((e->modifiers() & Qt::ShiftModifier) ? MK_SHIFT : 0) |
                                    ((e->modifiers() & Qt::ControlModifier) ? MK_CONTROL : 0));
      SendMessage(owner_->h_, sideways ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                  MAKEWPARAM(keys, static_cast<WORD>(static_cast<SHORT>(delta))), 0);
      e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override {
      setFocus(Qt::MouseFocusReason);
      if (CWnd* w = core(owner_->h_)) user::focus(w);
      QWidget::mousePressEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override;

   private:
    OwnerDrawn* owner_;
  };

  void layoutParts() {
    bool v = bars_[SB_VERT]->isVisibleTo(this), hz = bars_[SB_HORZ]->isVisibleTo(this);
    int cw = width() - (v ? SM_CXVSCROLL : 0), ch = height() - (hz ? SM_CXVSCROLL : 0);
    canvas_->setGeometry(0, 0, std::max(cw, 0), std::max(ch, 0));
    bars_[SB_VERT]->setGeometry(cw, 0, SM_CXVSCROLL, std::max(ch, 0));
    bars_[SB_HORZ]->setGeometry(0, ch, std::max(cw, 0), SM_CXVSCROLL);
  }
  void send(int bar, UINT code, int pos) {
    SendMessage(h_, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), 0);
  }
  void scrollAction(int bar, QScrollBar* sb, int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: send(bar, SB_LINEDOWN, 0); break;
      case QAbstractSlider::SliderSingleStepSub: send(bar, SB_LINEUP, 0); break;
      case QAbstractSlider::SliderPageStepAdd: send(bar, SB_PAGEDOWN, 0); break;
      case QAbstractSlider::SliderPageStepSub: send(bar, SB_PAGEUP, 0); break;
      case QAbstractSlider::SliderToMinimum: send(bar, SB_TOP, 0); break;
      case QAbstractSlider::SliderToMaximum: send(bar, SB_BOTTOM, 0); break;
      case QAbstractSlider::SliderMove: send(bar, SB_THUMBTRACK, sb->sliderPosition()); return;
      default: return;
    }
    // The window's own answer (its SetScrollInfo) decides where the bar stands.
    if (CWnd* w = core(h_)) sb->setSliderPosition(w->GetScrollPos(bar));
  }

  HWND h_;
  Canvas* canvas_;
  QScrollBar* bars_[2] = {};
};

// The virtual key of a Qt key, 0 for keys the programs do not see.
UINT virtualKey(int key) {
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return static_cast<UINT>(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + static_cast<UINT>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_End: return 0x23;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    default: return 0;
  }
}

void OwnerDrawn::Canvas::keyPressEvent(QKeyEvent* e) {
  UINT vk = virtualKey(e->key());
  CWnd* w = core(owner_->h_);
  if (!vk || !w) return QWidget::keyPressEvent(e);
  user::pressKey(*w, vk);
}

// The message loop's keyboard step: a key pressed in a frame goes to the frame's accelerators
// before the focused widget sees it (so PgDn in the zoom box turns the page); Esc in a control of a
// toolbar gives the focus back to the frame's view. Dialogs, open menus and drop-down lists keep
// their keys.
class KeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* target = qobject_cast<QWidget*>(o);
    QWidget* focus = QApplication::focusWidget();
    if (!target || (focus && target != focus)) return false;  // once, at the focused widget
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
    CWnd* w = core(handleOf(target));
    if (!w || !dynamic_cast<CFrameWnd*>(w->GetTopLevelParent())) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    UINT vk = virtualKey(ke->key());
    if (!vk) return false;
    if (vk == VK_ESCAPE && dynamic_cast<CToolBar*>(w->GetParent())) {
      CFrameWnd* frame = w->GetParentFrame();
      if (CView* view = frame ? frame->GetActiveView() : nullptr) {
        view->SetFocus();
        return true;
      }
    }
    Qt::KeyboardModifiers m = ke->modifiers();
    return user::translateAccelerator(*w, vk, m & Qt::ControlModifier, m & Qt::ShiftModifier, m & Qt::AltModifier);
  }
};

// Shared event handling of the windows that the user can close, resize, minimise and drop on.
template <class Base>
class Window : public Base {
 public:
  explicit Window(HWND h, QWidget* parent = nullptr) : Base(parent), h_(h) { this->setProperty(kHandleProperty, h); }
  bool syncing = false;

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();  // the program decides (WM_SYSCOMMAND SC_CLOSE); it destroys the window itself
    HWND h = h_;
    later([h] {
      if (CWnd* w = core(h)) user::closeBox(*w);
    });
  }
  void resizeEvent(QResizeEvent* e) override {
    Base::resizeEvent(e);
    if (CWnd* w = core(h_)) user::resized(*w, this->width(), this->height());
  }
  void changeEvent(QEvent* e) override {
    Base::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && !syncing)
      if (CWnd* w = core(h_)) w->setShowStateFromOutside(stateOf(this));
  }
  void showEvent(QShowEvent* e) override {
    Base::showEvent(e);
    if (!syncing)
      if (CWnd* w = core(h_)) user::shown(*w, true);
  }
  void hideEvent(QHideEvent* e) override {
    Base::hideEvent(e);
    if (!syncing && !this->isMinimized())
      if (CWnd* w = core(h_)) user::shown(*w, false);
  }
  void keyPressEvent(QKeyEvent* e) override {
    // Keys no widget took: the frame's accelerators, else WM_KEYDOWN to the window.
    UINT vk = virtualKey(e->key());
    CWnd* w = core(h_);
    if (!vk || !w) return Base::keyPressEvent(e);
    user::pressKey(*w, vk);  // window objects outlive this event (widgets go by deleteLater)
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    CWnd* w = core(h_);
    if (w && w->acceptsFiles() && e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    std::vector<std::string> files;
    for (const QUrl& u : e->mimeData()->urls())
      if (u.isLocalFile()) files.push_back(fileName(u.toLocalFile()));
    if (CWnd* w = core(h_)) user::dropFiles(*w, files);
    e->acceptProposedAction();
  }
  HWND h_;
};

using FrameWindow = Window<QMainWindow>;
using SubWindow = Window<QMdiSubWindow>;

// The MDI client: its size goes to the core, which arranges the children in it.
class MdiArea : public QMdiArea {
 public:
  explicit MdiArea(HWND h) : h_(h) { setProperty(kHandleProperty, h); }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QMdiArea::resizeEvent(e);
    if (CWnd* w = core(h_)) user::resized(*w, viewport()->width(), viewport()->height());
  }
  HWND h_;
};

class ViewWidget : public QWidget {
 public:
  ViewWidget(HWND h, QWidget* parent) : QWidget(parent), h_(h) {
    setProperty(kHandleProperty, h);
    setFocusPolicy(Qt::ClickFocus);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (CWnd* w = core(h_)) user::resized(*w, width(), height());
  }
  HWND h_;
};

class DialogWidget : public QDialog {
 public:
  DialogWidget(HWND h, QWidget* parent) : QDialog(parent), h_(h) { setProperty(kHandleProperty, h); }

 protected:
  void reject() override {  // Esc or the close box: the dialog's Cancel
    if (CWnd* w = core(h_)) w->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
  void accept() override {
    if (CWnd* w = core(h_)) user::pressEnterInDialog(*w);
  }
  HWND h_;
};

class ListWidget : public QListWidget {
 public:
  ListWidget(HWND h, QWidget* parent) : QListWidget(parent), h_(h) { setProperty(kHandleProperty, h); }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    CWnd* w = core(h_);
    if (w && e->key() == Qt::Key_Space) user::keyDownList(w, VK_SPACE);
    else if (w && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
      // As in a form: the list reports NM_RETURN, and the form receives its OK command.
      user::returnInList(w);
      if (CWnd* c = core(h_); c && c->GetParent())
        c->GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    else QListWidget::keyPressEvent(e);
  }
  // A press on empty space keeps the selection, and a double click there reports NM_DBLCLK like
  // one on an item: the list's owner runs its selected item either way.
  void mousePressEvent(QMouseEvent* e) override {
    if (!itemAt(e->position().toPoint())) return;
    QListWidget::mousePressEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (itemAt(e->position().toPoint())) {
      QListWidget::mouseDoubleClickEvent(e);
      return;
    }
    HWND h = h_;
    later([h] {
      if (CWnd* c = core(h)) user::doubleClickList(c);
    });
  }
  HWND h_;
};

}  // namespace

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

  void create(CWnd& w) {
    Entry e;
    HWND h = w.m_hWnd;
    RECT r;
    w.GetWindowRect(&r);
    QRect geo(r.left, r.top, std::max(r.Width(), 1), std::max(r.Height(), 1));
    if (auto* child = dynamic_cast<CMDIChildWnd*>(&w)) {
      Entry* client = w.GetParent() ? entry(w.GetParent()->m_hWnd) : nullptr;
      auto* sub = new SubWindow(h);
      if (HICON icon = child->icon()) sub->setWindowIcon(QIcon(q(IconFile(icon))));
      auto* inner = new QMainWindow;
      inner->setWindowFlags(Qt::Widget);
      inner->setProperty(kHandleProperty, h);
      sub->setWidget(inner);
      sub->setAttribute(Qt::WA_DeleteOnClose, false);
      if (client && client->mdi) client->mdi->addSubWindow(sub);
      sub->setGeometry(geo);
      sub->hide();
      e.outer = sub;
      e.host = inner;
      e.content = inner;
    } else if (auto* frame = dynamic_cast<CFrameWnd*>(&w)) {
      auto* main = new FrameWindow(h);
      if (HICON icon = frame->icon()) main->setWindowIcon(QIcon(q(IconFile(icon))));
      main->setAcceptDrops(true);
      main->resize(geo.size());
      e.outer = main;
      e.host = main;
      e.content = main;
    } else if (w.className() == "mdiclient") {
      auto* mdi = new MdiArea(h);
      if (QMainWindow* host = parentHost(w)) host->setCentralWidget(mdi);
      QObject::connect(mdi, &QMdiArea::subWindowActivated, mdi, [this](QMdiSubWindow* sub) {
        if (syncing || !sub) return;
        HWND ch = handleOf(sub);
        later([ch] {
          if (CWnd* c = core(ch)) user::activateChild(*c);
        });
      });
      e.outer = mdi;
      e.mdi = mdi;
      e.content = mdi;
    } else if (dynamic_cast<CToolBar*>(&w)) {
      auto* bar = new QToolBar;
      bar->setProperty(kHandleProperty, h);
      bar->setMovable(false);
      if (QMainWindow* host = parentHost(w)) host->addToolBar(Qt::TopToolBarArea, bar);
      e.outer = bar;
      e.content = bar;
    } else if (dynamic_cast<CStatusBar*>(&w)) {
      auto* bar = new QStatusBar;
      bar->setProperty(kHandleProperty, h);
      if (QMainWindow* host = parentHost(w)) host->setStatusBar(bar);
      e.outer = bar;
      e.content = bar;
    } else if (dynamic_cast<CView*>(&w)) {
      auto* view = new ViewWidget(h, nullptr);
      if (QMainWindow* host = parentHost(w)) host->setCentralWidget(view);
      e.outer = view;
      e.content = view;
    } else if (dynamic_cast<CDialog*>(&w)) {
      CWnd* mainWnd = AfxGetMainWnd();
      Entry* owner = mainWnd ? entry(mainWnd->m_hWnd) : nullptr;
      auto* dlg = new DialogWidget(h, owner ? owner->outer.data() : nullptr);
      dlg->resize(geo.size());
      e.outer = dlg;
      e.content = dlg;
    } else {
      e.outer = makeControl(w, parentContent(w));
      e.content = e.outer;
      if (e.outer) {
        e.outer->setProperty(kHandleProperty, h);
        // A control in a toolbar is shown and hidden through its toolbar action.
        if (!dynamic_cast<CToolBar*>(w.GetParent())) {
          e.outer->setGeometry(geo);
          e.outer->hide();
        }
      }
    }
    if (e.outer) {
      e.outer->setWindowTitle(q(w.GetWindowText()));
      e.outer->setEnabled(w.IsWindowEnabled());
    }
    entries[h] = e;
    if (CToolBar* bar = dynamic_cast<CToolBar*>(w.GetParent())) syncToolbar(*bar);
  }

  QWidget* makeControl(CWnd& w, QWidget* parent) {
    HWND h = w.m_hWnd;
    if (auto* b = dynamic_cast<CButton*>(&w)) {
      QAbstractButton* button;
      if (b->isRadio()) {
        auto* r = new QRadioButton(q(w.GetWindowText()), parent);
        r->setAutoExclusive(false);
        button = r;
      } else if (b->isCheckBox()) {
        button = new QCheckBox(q(w.GetWindowText()), parent);
      } else {
        auto* p = new QPushButton(q(w.GetWindowText()), parent);
        p->setDefault((w.GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        p->setAutoDefault(false);
        button = p;
      }
      QObject::connect(button, &QAbstractButton::clicked, button, [this, h] {
        if (syncing) return;
        later([h] {
          if (CWnd* c = core(h)) user::click(c);
        });
      });
      return button;
    }
    if (dynamic_cast<CEdit*>(&w)) {
      auto* edit = new QLineEdit(q(w.GetWindowText()), parent);
      QObject::connect(edit, &QLineEdit::textEdited, edit, [h](const QString& t) {
        if (CWnd* c = core(h)) user::typeText(c, s(t));
      });
      return edit;
    }
    if (dynamic_cast<CComboBox*>(&w)) {
      auto* combo = new QComboBox(parent);
      QObject::connect(combo, &QComboBox::activated, combo, [h](int index) {
        later([h, index] {
          if (CWnd* c = core(h)) user::selectCombo(c, index);
        });
      });
      return combo;
    }
    if (dynamic_cast<CTabCtrl*>(&w)) {
      auto* tabs = new QTabBar(parent);
      QObject::connect(tabs, &QTabBar::currentChanged, tabs, [this, h](int index) {
        if (syncing || index < 0) return;
        if (CWnd* c = core(h)) user::selectTab(c, index);
      });
      return tabs;
    }
    if (dynamic_cast<CListCtrl*>(&w)) {
      auto* list = new ListWidget(h, parent);
      list->setViewMode(QListView::IconMode);
      list->setIconSize(QSize(32, 32));
      list->setResizeMode(QListView::Adjust);
      list->setMovement(QListView::Static);
      QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this, h, list] {
        if (syncing) return;
        if (CWnd* c = core(h)) user::selectListItem(c, list->currentRow());
      });
      QObject::connect(list, &QListWidget::itemDoubleClicked, list, [h](QListWidgetItem*) {
        later([h] {
          if (CWnd* c = core(h)) user::doubleClickList(c);
        });
      });
      return list;
    }
    if (w.className() == "group") return new QGroupBox(q(w.GetWindowText()), parent);
    if (dynamic_cast<CStatic*>(&w)) {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);  // texts from files and the engine are never markup
      label->setWordWrap(true);
      label->setText(breakable(q(w.GetWindowText())));
      return label;
    }
    return new OwnerDrawn(h, parent);  // a window of a registered class: its owner draws it
  }

  void syncText(CWnd& w, Entry& e) {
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

  void syncVisibility(CWnd& w, Entry& e) {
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

  static void setSyncing(QWidget* widget, bool on) {
    if (auto* f = dynamic_cast<FrameWindow*>(widget)) f->syncing = on;
    if (auto* f = dynamic_cast<SubWindow*>(widget)) f->syncing = on;
  }

  void syncShowState(CWnd& w, Entry& e) {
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

  void syncSystemMenu(CWnd& w, Entry& e) {
    bool close = w.systemCommandEnabled(SC_CLOSE), min = w.systemCommandEnabled(SC_MINIMIZE),
         max = w.systemCommandEnabled(SC_MAXIMIZE);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(e.outer)) {
      Qt::WindowFlags f = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
      if (min) f |= Qt::WindowMinimizeButtonHint;
      if (max) f |= Qt::WindowMaximizeButtonHint;
      if (close) f |= Qt::WindowCloseButtonHint;
      bool visible = sub->isVisible();
      sub->setWindowFlags(f);
      if (visible) sub->show();
      if (QMenu* m = sub->systemMenu()) {
        QList<QAction*> acts = m->actions();
        if (!acts.isEmpty()) acts.last()->setEnabled(close);  // Close is the last item
      }
    } else if (auto* main = qobject_cast<QMainWindow*>(e.outer); main && main->isWindow()) {
      Qt::WindowFlags f = main->windowFlags();
      Qt::WindowFlags next = f;
      next.setFlag(Qt::WindowCloseButtonHint, close);
      next.setFlag(Qt::WindowMinimizeButtonHint, min);
      next.setFlag(Qt::WindowMaximizeButtonHint, max);
      if (next != f) {
        bool visible = main->isVisible();
        setSyncing(main, true);
        main->setWindowFlags(next | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        if (visible) main->show();
        setSyncing(main, false);
      }
    }
  }

  void fillMenu(QMenu* qm, CMenu* m, HWND frame) {
    qm->clear();
    if (!m) return;
    for (int i = 0; i < m->GetMenuItemCount(); ++i) {
      const CMenu::Item& it = m->items()[static_cast<size_t>(i)];
      if (it.flags & MF_SEPARATOR) {
        qm->addSeparator();
      } else if (it.popup) {
        QMenu* sub = qm->addMenu(q(it.text));
        fillMenu(sub, it.popup.get(), frame);
      } else {
        QAction* a = qm->addAction(q(it.text));
        a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        a->setCheckable((it.flags & MF_CHECKED) != 0);
        a->setChecked((it.flags & MF_CHECKED) != 0);
        UINT id = it.id;
        QObject::connect(a, &QAction::triggered, a, [frame, id] {
          later([frame, id] {
            if (auto* f = dynamic_cast<CFrameWnd*>(core(frame))) user::chooseMenuCommand(*f, id);
          });
        });
      }
    }
  }

  void syncMenuBar(HWND h) {
    auto* frame = dynamic_cast<CFrameWnd*>(core(h));
    Entry* e = entry(h);
    if (!frame || !e || !e->host || frame->GetParent()) return;
    QMenuBar* mb = e->host->menuBar();
    mb->clear();
    CMenu* m = frame->GetMenu();
    if (!m) return;
    for (int i = 0; i < m->GetMenuItemCount(); ++i) {
      CMenu* popup = m->GetSubMenu(i);
      if (!popup) continue;
      QMenu* qm = mb->addMenu(q(m->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION)));
      fillMenu(qm, popup, h);
      QObject::connect(qm, &QMenu::aboutToShow, qm, [this, h, i, qm] {
        auto* f = dynamic_cast<CFrameWnd*>(core(h));
        if (!f) return;
        ++syncing;  // the update handlers change the items; the open menu is refilled here
        user::openMenu(*f, i);
        --syncing;
        CMenu* bar = f->GetMenu();
        fillMenu(qm, bar ? bar->GetSubMenu(i) : nullptr, h);
      });
    }
  }

  void scheduleMenu(HWND frame) {
    menuDirty[frame] = true;
    if (menuPending) return;
    menuPending = true;
    later([this] {
      menuPending = false;
      auto dirty = std::move(menuDirty);
      menuDirty.clear();
      for (auto& [h, on] : dirty) syncMenuBar(h);
    });
  }

  void syncStatusBar(CStatusBar& sb, Entry& e) {
    auto* bar = qobject_cast<QStatusBar*>(e.outer);
    if (!bar) return;
    const auto& panes = sb.panes();
    if (e.panes.size() != panes.size()) {
      for (auto& l : e.panes) delete l.data();
      e.panes.clear();
      for (size_t i = 0; i < panes.size(); ++i) {
        auto* label = new QLabel;
        label->setTextFormat(Qt::PlainText);
        if (i == 0) {
          bar->addWidget(label, 1);
        } else {
          label->setFrameShape(QFrame::Panel);
          label->setFrameShadow(QFrame::Sunken);
          label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString(panes[i].width, QChar('0'))) + 8);
          bar->addPermanentWidget(label);
        }
        e.panes.emplace_back(label);
      }
    }
    for (size_t i = 0; i < panes.size(); ++i)
      if (e.panes[i]) e.panes[i]->setText(q(panes[i].text));
  }

  void syncToolbar(CToolBar& tb) {
    Entry* e = entry(tb.m_hWnd);
    auto* bar = e ? qobject_cast<QToolBar*>(e->outer) : nullptr;
    if (!bar) return;
    bar->setIconSize(QSize(tb.imageCx(), tb.imageCy()));
    std::vector<std::pair<UINT, BYTE>> shape;
    for (const auto& b : tb.buttons()) shape.emplace_back(b.id, b.style);
    std::map<HWND, QWidget*> kids;
    for (CWnd* c : tb.GetChildren())
      if (Entry* ce = entry(c->m_hWnd); ce && ce->outer) kids[c->m_hWnd] = ce->outer;
    bool rebuild = shape != e->toolShape || kids.size() != e->toolWidgets.size();
    if (rebuild) {
      for (QAction* a : bar->actions()) bar->removeAction(a);
      for (auto& a : e->toolActions) delete a.data();
      e->toolActions.clear();
      e->toolShape = shape;
      for (const auto& b : tb.buttons()) {
        if (b.style & TBSTYLE_SEP) {
          CWnd* placed = b.id ? tb.GetDlgItem(static_cast<int>(b.id)) : nullptr;
          if (placed && kids.count(placed->m_hWnd)) {
            QPointer<QWidgetAction>& wa = e->toolWidgets[placed->m_hWnd];
            if (!wa) {
              wa = new QWidgetAction(bar);
              QWidget* widget = kids[placed->m_hWnd];
              widget->setFixedWidth(b.width > 0 ? b.width : 8);
              wa->setDefaultWidget(widget);
            }
            bar->addAction(wa);
            e->toolActions.emplace_back(nullptr);
          } else {
            e->toolActions.emplace_back(bar->addSeparator());
          }
          continue;
        }
        QAction* a = new QAction(bar);
        bar->addAction(a);
        UINT id = b.id;
        HWND h = tb.m_hWnd;
        QObject::connect(a, &QAction::triggered, a, [h, id] {
          later([h, id] { user::clickToolbarButton(core(h), id); });
        });
        e->toolActions.emplace_back(a);
      }
    }
    for (size_t i = 0; i < tb.buttons().size() && i < e->toolActions.size(); ++i) {
      const auto& b = tb.buttons()[i];
      QAction* a = e->toolActions[i];
      if (!a || (b.style & TBSTYLE_SEP)) continue;
      if (b.image >= 0 && static_cast<size_t>(b.image) < tb.bitmaps().size()) {
        std::string file = BitmapFile(tb.bitmaps()[static_cast<size_t>(b.image)]);
        if (!file.empty() && a->icon().isNull()) a->setIcon(QIcon(q(file)));
      }
      std::string tip = ResourceString(b.id);
      a->setText(tip.empty() ? QString::number(b.id) : q(tip.substr(0, tip.find('\n'))));
      a->setEnabled((b.state & TBSTATE_ENABLED) && !(b.state & TBSTATE_INDETERMINATE));
      a->setCheckable((b.state & TBSTATE_CHECKED) || (b.style & TBSTYLE_CHECK));
      a->setChecked(b.state & TBSTATE_CHECKED);
    }
  }

  void syncItems(CWnd& w, Entry& e) {
    Sync sync(this);
    if (auto* od = dynamic_cast<OwnerDrawn*>(e.outer.data())) return od->update();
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

  void syncSelection(CWnd& w, Entry& e) {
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

  // Labels keep their whole text: when a label's text does not fit its place, even wrapped, the
  // dialog's controls are spread wider, all by one factor (at most double), so none overlaps.
  void fitLabels(CDialog& dlg, QDialog* qd) {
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

  void syncActivation(CMDIFrameWnd& main) {
    Entry* e = entry(main.m_hWndMDIClient);
    if (!e || !e->mdi) return;
    CMDIChildWnd* child = main.MDIGetActive();
    Entry* ce = child ? entry(child->m_hWnd) : nullptr;
    auto* sub = ce ? qobject_cast<QMdiSubWindow*>(ce->outer) : nullptr;
    Sync sync(this);
    if (sub && e->mdi->activeSubWindow() != sub) e->mdi->setActiveSubWindow(sub);
  }
};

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

QtPeer::QtPeer(int& argc, char** argv) : d_(std::make_unique<Impl>()) {
  if (!QApplication::instance()) d_->ownApp = std::make_unique<QApplication>(argc, argv);
  InstallGermanTranslations();
  g_peer = this;
  SetPeer(this);
  SetKeyStateProvider([](int vk) {
    Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    return (vk == VK_SHIFT && (m & Qt::ShiftModifier)) || (vk == VK_CONTROL && (m & Qt::ControlModifier)) ||
           (vk == VK_MENU && (m & Qt::AltModifier));
  });
  d_->keys = new KeyFilter(qApp);
  qApp->installEventFilter(d_->keys);
  d_->idle = new QTimer(qApp);
  d_->idle->setInterval(200);
  QObject::connect(d_->idle, &QTimer::timeout, qApp, [] {
    PumpMessages();
    if (CWinApp* app = AfxGetApp()) app->OnIdle(0);
  });
  d_->idle->start();
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [this](QWidget*, QWidget* now) {
    if (d_->syncing || !now) return;
    HWND h = handleOf(now);
    CWnd* w = core(h);
    if (w && (dynamic_cast<CEdit*>(w) || dynamic_cast<CButton*>(w) || dynamic_cast<CComboBox*>(w) ||
              dynamic_cast<CListCtrl*>(w) || dynamic_cast<OwnerDrawn*>(d_->entry(h) ? d_->entry(h)->outer.data() : nullptr)))
      user::focus(w);
  });
}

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

void QtPeer::processEvents() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    PumpMessages();
  }
}

void QtPeer::windowCreated(CWnd& w) { d_->create(w); }

void QtPeer::windowDestroyed(CWnd& w) {
  auto it = d_->entries.find(w.m_hWnd);
  if (it == d_->entries.end()) return;
  Impl::Entry e = it->second;
  d_->entries.erase(it);
  if (e.outer) {
    e.outer->setProperty(kHandleProperty, QVariant());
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
      if (e->outer) e->outer->update();
      break;
  }
}

void QtPeer::wake() {
  if (d_->wakePending) return;
  d_->wakePending = true;
  later([this] {
    d_->wakePending = false;
    PumpMessages();
  });
}

int QtPeer::runLoop() {
  int code = 0;
  if (quitPosted(&code)) return code;
  return QApplication::exec();
}

void QtPeer::quit(int exitCode) {
  d_->exitCode = exitCode;
  QCoreApplication::exit(exitCode);
}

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

void QtPeer::endModal(CDialog& dlg) {
  Impl::Entry* e = d_->entry(dlg.m_hWnd);
  if (auto* qd = e ? qobject_cast<QDialog*>(e->outer) : nullptr) qd->done(dlg.result());
}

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

bool QtPeer::fileDialog(bool open, std::string* path, const std::string& filter, CWnd* owner) {
  Impl::Entry* e = owner ? d_->entry(owner->m_hWnd) : nullptr;
  QWidget* parent = e ? e->outer.data() : nullptr;
  QString chosen = open ? QFileDialog::getOpenFileName(parent, QString(), QFile::decodeName(path->c_str()), q(filter))
                        : QFileDialog::getSaveFileName(parent, QString(), QFile::decodeName(path->c_str()), q(filter));
  if (chosen.isEmpty()) return false;
  *path = fileName(chosen);
  return true;
}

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

bool QtPeer::cursorPos(POINT* p) {
  QPoint c = QCursor::pos();
  p->x = c.x();
  p->y = c.y();
  return true;
}

void QtPeer::setCursorPos(int x, int y) { QCursor::setPos(x, y); }

}  // namespace platform::windows::qt
