// The widgets of a new core window: a table of window kinds, each with the test that picks it and
// the function that makes its widgets. The first row whose test holds makes them, so a kind that
// is a special case of another (an MDI child frame is a frame) stands before it; the last row,
// which takes every window, makes a control from the table of control kinds.
#include "platform/windows/qt/qt_impl.h"

namespace platform::windows::qt {

namespace {

using Impl = QtPeer::Impl;
using Entry = Impl::Entry;

template <class T>
bool isA(CWnd& w) {
  return dynamic_cast<T*>(&w) != nullptr;
}
bool isMdiClient(CWnd& w) { return w.className() == "mdiclient"; }
bool isGroup(CWnd& w) { return w.className() == "group"; }
bool anyWindow(CWnd&) { return true; }

// --- windows --------------------------------------------------------------------------------------

void makeMdiChild(Impl& d, CWnd& w, Entry& e, const QRect& geo) {
  HWND h = w.m_hWnd;
  Entry* client = w.GetParent() ? d.entry(w.GetParent()->m_hWnd) : nullptr;
  auto* sub = new SubWindow(h);
  if (HICON icon = static_cast<CMDIChildWnd&>(w).icon()) sub->setWindowIcon(QIcon(q(IconFile(icon))));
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
}

void makeFrame(Impl&, CWnd& w, Entry& e, const QRect& geo) {
  auto* main = new FrameWindow(w.m_hWnd);
  if (HICON icon = static_cast<CFrameWnd&>(w).icon()) main->setWindowIcon(QIcon(q(IconFile(icon))));
  main->setAcceptDrops(true);
  main->resize(geo.size());
  e.outer = main;
  e.host = main;
  e.content = main;
}

void makeMdiClient(Impl& d, CWnd& w, Entry& e, const QRect&) {
  auto* mdi = new MdiArea(w.m_hWnd);
  if (QMainWindow* host = d.parentHost(w)) host->setCentralWidget(mdi);
  Impl* peer = &d;
  HWND client = w.m_hWnd;
  QObject::connect(mdi, &QMdiArea::subWindowActivated, mdi, [peer, client](QMdiSubWindow* sub) {
    if (peer->syncing || !sub) return;
    HWND ch = handleOf(sub);
    later([peer, ch, client] {
      CWnd* c = core(ch);
      if (!c) return;
      // A minimised child is never the active one (the core handed the activation on as it was
      // minimised): the area and the focus follow the core's active child again.
      if (c->IsIconic()) {
        CWnd* clientWnd = core(client);
        if (auto* main = clientWnd ? dynamic_cast<CMDIFrameWnd*>(clientWnd->GetParent()) : nullptr)
          peer->syncActivation(*main);
        if (CWnd* focus = CWnd::GetFocus()) focus->notifyPeer(Aspect::Focus);
        return;
      }
      user::activateChild(*c);
    });
  });
  e.outer = mdi;
  e.mdi = mdi;
  e.content = mdi;
}

void makeToolBar(Impl& d, CWnd& w, Entry& e, const QRect&) {
  auto* bar = new QToolBar;
  bar->setProperty(kHandleProperty, w.m_hWnd);
  bar->setMovable(false);
  if (QMainWindow* host = d.parentHost(w)) host->addToolBar(Qt::TopToolBarArea, bar);
  e.outer = bar;
  e.content = bar;
}

void makeStatusBar(Impl& d, CWnd& w, Entry& e, const QRect&) {
  auto* bar = new QStatusBar;
  bar->setProperty(kHandleProperty, w.m_hWnd);
  if (QMainWindow* host = d.parentHost(w)) host->setStatusBar(bar);
  e.outer = bar;
  e.content = bar;
}

void makeView(Impl& d, CWnd& w, Entry& e, const QRect&) {
  auto* view = new ViewWidget(w.m_hWnd, nullptr);
  if (QMainWindow* host = d.parentHost(w)) host->setCentralWidget(view);
  e.outer = view;
  e.content = view;
}

void makeDialog(Impl& d, CWnd& w, Entry& e, const QRect& geo) {
  CWnd* mainWnd = AfxGetMainWnd();
  Entry* owner = mainWnd ? d.entry(mainWnd->m_hWnd) : nullptr;
  auto* dlg = new DialogWidget(w.m_hWnd, owner ? owner->outer.data() : nullptr);
  dlg->resize(geo.size());
  e.outer = dlg;
  e.content = dlg;
}

QWidget* makeControl(Impl& d, CWnd& w, QWidget* parent);

void makeControlWindow(Impl& d, CWnd& w, Entry& e, const QRect& geo) {
  e.outer = makeControl(d, w, d.parentContent(w));
  e.content = e.outer;
  if (!e.outer) return;
  e.outer->setProperty(kHandleProperty, w.m_hWnd);
  // In a view or a toolbar, a control without WS_TABSTOP is no stop of the Tab key: it takes the
  // focus only when clicked, so that a window that becomes active gives the focus to the control
  // its form marks (a preview's page, not the zoom box or the tabs).
  CWnd* parent = w.GetParent();
  if ((dynamic_cast<CView*>(parent) || dynamic_cast<CToolBar*>(parent)) && !(w.GetStyle() & WS_TABSTOP) &&
      (e.outer->focusPolicy() & Qt::TabFocus))
    e.outer->setFocusPolicy(Qt::ClickFocus);
  // A control in a toolbar is shown and hidden through its toolbar action.
  if (!dynamic_cast<CToolBar*>(parent)) {
    e.outer->setGeometry(geo);
    e.outer->hide();
  }
}

struct WindowKind {
  bool (*is)(CWnd& w);
  void (*make)(Impl& d, CWnd& w, Entry& e, const QRect& geometry);
};

const WindowKind kWindowKinds[] = {
    {&isA<CMDIChildWnd>, &makeMdiChild},  // before frames: an MDI child frame is a frame too
    {&isA<CFrameWnd>, &makeFrame},
    {&isMdiClient, &makeMdiClient},
    {&isA<CToolBar>, &makeToolBar},
    {&isA<CStatusBar>, &makeStatusBar},
    {&isA<CView>, &makeView},
    {&isA<CDialog>, &makeDialog},
    {&anyWindow, &makeControlWindow},
};

// --- controls -------------------------------------------------------------------------------------

QWidget* makeButton(Impl& d, CWnd& w, QWidget* parent) {
  HWND h = w.m_hWnd;
  auto& b = static_cast<CButton&>(w);
  QAbstractButton* button;
  if (b.isRadio()) {
    // The core clears the other buttons of the group (user::click); the widget never unchecks
    // itself, so a click on the checked button keeps it checked.
    auto* r = new RadioButton(q(w.GetWindowText()), parent);
    r->setAutoExclusive(false);
    button = r;
  } else if (b.isCheckBox()) {
    button = new QCheckBox(q(w.GetWindowText()), parent);
  } else {
    auto* p = new QPushButton(q(w.GetWindowText()), parent);
    p->setDefault((w.GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    p->setAutoDefault(false);
    button = p;
  }
  Impl* peer = &d;
  QObject::connect(button, &QAbstractButton::clicked, button, [peer, h] {
    if (peer->syncing) return;
    later([h] {
      if (CWnd* c = core(h)) user::click(c);
    });
  });
  return button;
}

QWidget* makeEdit(Impl&, CWnd& w, QWidget* parent) {
  HWND h = w.m_hWnd;
  auto* edit = new QLineEdit(q(w.GetWindowText()), parent);
  QObject::connect(edit, &QLineEdit::textEdited, edit, [h](const QString& t) {
    if (CWnd* c = core(h)) user::typeText(c, s(t));
  });
  return edit;
}

QWidget* makeCombo(Impl&, CWnd& w, QWidget* parent) {
  HWND h = w.m_hWnd;
  auto* combo = new QComboBox(parent);
  QObject::connect(combo, &QComboBox::activated, combo, [h](int index) {
    later([h, index] {
      if (CWnd* c = core(h)) user::selectCombo(c, index);
    });
  });
  return combo;
}

QWidget* makeTabs(Impl& d, CWnd& w, QWidget* parent) {
  HWND h = w.m_hWnd;
  auto* tabs = new QTabBar(parent);
  Impl* peer = &d;
  // A click on any tab, the selected one included, tells the parent (TCN_SELCHANGE); a change by
  // the keyboard as well, once.
  QObject::connect(tabs, &QTabBar::tabBarClicked, tabs, [peer, h](int index) {
    if (peer->syncing || index < 0) return;
    if (CWnd* c = core(h)) user::selectTab(c, index);
  });
  QObject::connect(tabs, &QTabBar::currentChanged, tabs, [peer, h](int index) {
    if (peer->syncing || index < 0) return;
    auto* c = dynamic_cast<CTabCtrl*>(core(h));
    if (c && c->GetCurSel() != index) user::selectTab(c, index);
  });
  return tabs;
}

QWidget* makeList(Impl& d, CWnd& w, QWidget* parent) {
  HWND h = w.m_hWnd;
  auto* list = new ListWidget(h, parent);
  list->setViewMode(QListView::IconMode);
  list->setIconSize(QSize(32, 32));
  list->setResizeMode(QListView::Adjust);
  list->setMovement(QListView::Static);
  Impl* peer = &d;
  // The core learns which items are selected; the item with the focus may be none of them.
  QObject::connect(list, &QListWidget::itemSelectionChanged, list, [peer, h, list] {
    if (peer->syncing) return;
    std::vector<int> rows;
    for (QListWidgetItem* item : list->selectedItems()) rows.push_back(list->row(item));
    if (CWnd* c = core(h)) user::selectListItems(c, rows, list->currentRow());
  });
  QObject::connect(list, &QListWidget::itemDoubleClicked, list, [h](QListWidgetItem*) {
    later([h] {
      if (CWnd* c = core(h)) user::doubleClickList(c);
    });
  });
  return list;
}

QWidget* makeGroup(Impl&, CWnd& w, QWidget* parent) { return new QGroupBox(q(w.GetWindowText()), parent); }

QWidget* makeLabel(Impl&, CWnd& w, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // texts from files and the engine are never markup
  label->setWordWrap(true);
  label->setText(breakable(q(w.GetWindowText())));
  return label;
}

// A window of a registered class: its owner draws it.
QWidget* makeOwnerDrawn(Impl&, CWnd& w, QWidget* parent) { return new OwnerDrawn(w.m_hWnd, parent); }

struct ControlKind {
  bool (*is)(CWnd& w);
  QWidget* (*make)(Impl& d, CWnd& w, QWidget* parent);
};

const ControlKind kControlKinds[] = {
    {&isA<CButton>, &makeButton},     {&isA<CEdit>, &makeEdit},  {&isA<CComboBox>, &makeCombo},
    {&isA<CTabCtrl>, &makeTabs},      {&isA<CListCtrl>, &makeList}, {&isGroup, &makeGroup},
    {&isA<CStatic>, &makeLabel},      {&anyWindow, &makeOwnerDrawn},
};

QWidget* makeControl(Impl& d, CWnd& w, QWidget* parent) {
  for (const ControlKind& kind : kControlKinds)
    if (kind.is(w)) return kind.make(d, w, parent);
  return nullptr;
}

}  // namespace

void QtPeer::Impl::create(CWnd& w) {
  Entry e;
  RECT r;
  w.GetWindowRect(&r);
  QRect geo(r.left, r.top, std::max(r.Width(), 1), std::max(r.Height(), 1));
  for (const WindowKind& kind : kWindowKinds)
    if (kind.is(w)) {
      kind.make(*this, w, e, geo);
      break;
    }
  if (e.outer) {
    e.outer->setWindowTitle(q(w.GetWindowText()));
    e.outer->setEnabled(w.IsWindowEnabled());
  }
  entries[w.m_hWnd] = e;
  if (CToolBar* bar = dynamic_cast<CToolBar*>(w.GetParent())) syncToolbar(*bar);
}

}  // namespace platform::windows::qt
