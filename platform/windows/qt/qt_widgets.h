// The widgets that the Qt peers make for the core's windows, and the small helpers they share with
// the peer: QString conversion, the core window of a handle, deferred calls. Internal to the peers
// (qt_widget_factory.cc creates these widgets, qt_peer.cc and qt_bars.cc keep them in step).
#pragma once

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
#include "platform/windows/user_input.h"

namespace platform::windows::qt {

inline constexpr const char* kHandleProperty = "winlib_hwnd";

// Texts are UTF-8; bytes that are not (a file name written in a single-byte code page) are shown
// as Latin-1, so "M\xFCller" reads "Müller" rather than "M?ller".
inline QString q(const std::string& s) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
  if (utf8.hasError()) return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
  return text;
}
inline std::string s(const QString& q) { return q.toStdString(); }
// A file name as the file system spells it (its bytes, whatever their encoding).
inline std::string fileName(const QString& q) { return QFile::encodeName(q).toStdString(); }

// A text from a file or the engine in a message box or a label: words longer than a line may
// break after a path separator or punctuation (a zero-width space there), so nothing is cut off.
inline QString breakable(const QString& text) {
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

inline CWnd* core(HWND h) { return CWnd::FromHandle(h); }

inline HWND handleOf(const QObject* o) {
  for (; o; o = o->parent()) {
    QVariant v = o->property(kHandleProperty);
    if (v.isValid()) return v.toUInt();
  }
  return 0;
}

// Runs `f` after the current event: a handler may destroy the widget that called it.
template <class F>
inline void later(F f) {
  QTimer::singleShot(0, qApp, f);
}

inline UINT stateOf(const QWidget* w) {
  if (w->isMinimized()) return SIZE_MINIMIZED;
  if (w->isMaximized()) return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

// A window of a registered class (the print engine's preview control): its class procedure paints
// it on WM_PRINTCLIENT with the address of a QPainter. The picture is the canvas, a child
// that covers all but the scroll bars: a repaint (the window invalidated, or its Items aspect) is
// asked of the canvas, since Qt does not repaint a child that covers the part of its parent that
// is to be drawn again.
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
  void redraw() { canvas_->update(); }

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
      SendMessage(owner_->h_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&p), 0);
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
inline UINT virtualKey(int key) {
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return static_cast<UINT>(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;  // Backtab: Tab with Umschalt
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    default: return 0;
  }
}

inline void OwnerDrawn::Canvas::keyPressEvent(QKeyEvent* e) {
  UINT vk = virtualKey(e->key());
  CWnd* w = core(owner_->h_);
  if (!vk || !w) return QWidget::keyPressEvent(e);
  user::pressKey(*w, vk);
}

// The message loop's keyboard step: a key pressed in a frame goes to the frame's accelerators
// before the focused widget sees it (so PgDn in the zoom box turns the page), and Strg+Tab to the
// MDI frame's own switching (the MDI area's would land on minimised children too); Esc in a control
// of a toolbar gives the focus back to the frame's view. Dialogs, open menus and drop-down lists
// keep their keys.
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

// An MDI child's window: besides its size, where the user moves it goes to the core. Its showing
// and hiding do not: the user cannot hide it, and the MDI area hides and shows a child for a moment
// while it changes the child's state (maximised to normal), which is no change of the core's.
class SubWindow : public Window<QMdiSubWindow> {
 public:
  using Window::Window;

 protected:
  void showEvent(QShowEvent* e) override { QMdiSubWindow::showEvent(e); }
  void hideEvent(QHideEvent* e) override { QMdiSubWindow::hideEvent(e); }
  void moveEvent(QMoveEvent* e) override {
    Window::moveEvent(e);
    CWnd* w = core(h_);
    if (!w || syncing || isMaximized() || isMinimized()) return;
    RECT r;
    w->GetWindowRect(&r);
    w->setGeometryFromOutside(RECT{x(), y(), x() + r.Width(), y() + r.Height()});
  }
};

// A radio button that a click never unchecks: Qt's own check state goes only on (the core clears
// the group's other buttons, whose widgets then follow).
class RadioButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  void nextCheckState() override {
    if (!isChecked()) setChecked(true);
  }
};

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

}  // namespace platform::windows::qt
