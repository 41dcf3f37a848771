// The Qt peers' menus and bars: the menu bar of a frame filled from the core's menu (and refilled
// when a menu opens, after the update handlers ran), the window buttons by the system menu, the
// status bar's panes and the toolbar's buttons and placed controls.
#include "platform/windows/qt/qt_impl.h"

namespace platform::windows::qt {

// Mirrors which system commands the core window allows onto the Qt title-bar buttons. An MDI child
// gets a full set of flags built from scratch. A top-level main window only has its close,
// minimize and maximize hints switched. Any other widget is left as it is.
void QtPeer::Impl::syncSystemMenu(CWnd& w, Entry& e) {
  bool close = w.systemCommandEnabled(SC_CLOSE), min = w.systemCommandEnabled(SC_MINIMIZE),
       max = w.systemCommandEnabled(SC_MAXIMIZE);
  if (auto* sub = qobject_cast<QMdiSubWindow*>(e.outer)) {
    Qt::WindowFlags f = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (min) f |= Qt::WindowMinimizeButtonHint;
    if (max) f |= Qt::WindowMaximizeButtonHint;
    if (close) f |= Qt::WindowCloseButtonHint;
    // Changing a widget's window flags hides it, so visibility is read first and restored
    // afterwards.
    bool visible = sub->isVisible();
    sub->setWindowFlags(f);
    if (visible) sub->show();
    // The flags only govern the buttons, so the system menu's item is also enabled or grayed to
    // match the close command.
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
    // Flags are reapplied only when one of the three hints really changed, because reapplying
    // hides and re-shows the window.
    if (next != f) {
      bool visible = main->isVisible();
      // The window is marked as syncing, so the hide and show caused by the flag change count as
      // the peer's own, not the user's.
      setSyncing(main, true);
      // CustomizeWindowHint lets the button hints take effect, so a cleared hint really removes
      // its button.
      main->setWindowFlags(next | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
      if (visible) main->show();
      setSyncing(main, false);
    }
  }
}

// Rebuilds `qm` from the core menu, recursing into sub-menus. Only the frame's handle and the
// command id are captured, never the core item, because menus are rebuilt and items go away. When
// the command later runs, the handle is looked up again; if it no longer yields a frame, nothing
// is chosen.
void QtPeer::Impl::fillMenu(QMenu* qm, CMenu* m, HWND frame) {
  qm->clear();
  // A null core menu leaves `qm` empty. The refill on opening relies on this when the bar or its
  // sub-menu has gone.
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
      // Only checked items are made checkable, so unchecked items show no check box at all.
      a->setCheckable((it.flags & MF_CHECKED) != 0);
      a->setChecked((it.flags & MF_CHECKED) != 0);
      UINT id = it.id;
      QObject::connect(a, &QAction::triggered, a, [frame, id] {
        // The command runs through `later` rather than inside Qt's triggered signal.
        later([frame, id] {
          if (auto* f = dynamic_cast<CFrameWnd*>(core(frame))) user::chooseMenuCommand(*f, id);
        });
      });
    }
  }
}

// Only top-level frames that have a host main window get a Qt menu bar; child frames return at
// once. The bar is cleared and rebuilt. Top-level entries without a sub-menu are skipped, so only
// pop-ups appear on the bar.
void QtPeer::Impl::syncMenuBar(HWND h) {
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
    // Before a menu opens, the core's handlers for that menu position run. The pop-up is then
    // refilled from the core's current menu at index `i`.
    QObject::connect(qm, &QMenu::aboutToShow, qm, [this, h, i, qm] {
      auto* f = dynamic_cast<CFrameWnd*>(core(h));
      if (!f) return;
      ++syncing;  // the update handlers change the items; the open menu is refilled here
      // While `syncing` is raised, windowChanged ignores Menu changes. The update handlers
      // therefore do not schedule a full bar rebuild while this menu is open.
      user::openMenu(*f, i);
      --syncing;
      CMenu* bar = f->GetMenu();
      fillMenu(qm, bar ? bar->GetSubMenu(i) : nullptr, h);
    });
  }
}

// Coalesces menu rebuilds: frames are collected in `menuDirty` and a single deferred pass rebuilds
// each of them once, however many changes arrived first. The bool values are never read; the map
// serves as a set.
void QtPeer::Impl::scheduleMenu(HWND frame) {
  menuDirty[frame] = true;
  if (menuPending) return;
  menuPending = true;
  later([this] {
    menuPending = false;
    // The dirty map is taken out before the pass. A frame marked during the pass therefore starts
    // a new pass, because `menuPending` is already false.
    auto dirty = std::move(menuDirty);
    menuDirty.clear();
    for (auto& [h, on] : dirty) syncMenuBar(h);
  });
}

// Pane labels are recreated only when the number of panes changes; otherwise only their texts are
// updated. Pane 0 stretches on the left. The others are sunken permanent panes at least as wide as
// their width in '0' characters plus 8 px. A width of 10, for example, gives the advance of
// "0000000000" plus 8.
void QtPeer::Impl::syncStatusBar(CStatusBar& sb, Entry& e) {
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
  // A label deleted elsewhere leaves a null pointer, which is skipped.
  for (size_t i = 0; i < panes.size(); ++i)
    if (e.panes[i]) e.panes[i]->setText(q(panes[i].text));
}

// The toolbar is rebuilt only when the per-button id and style list or the number of placed
// controls changes. Every call then refreshes each button's icon, text and state. `toolActions`
// runs parallel to the buttons: separators hold their separator action, placed controls hold null,
// so index i always matches button i.
void QtPeer::Impl::syncToolbar(CToolBar& tb) {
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
    // Only actions in `toolActions` are deleted. The QWidgetActions of placed controls live on in
    // `toolWidgets` and are only re-added.
    for (QAction* a : bar->actions()) bar->removeAction(a);
    for (auto& a : e->toolActions) delete a.data();
    e->toolActions.clear();
    e->toolShape = shape;
    for (const auto& b : tb.buttons()) {
      if (b.style & TBSTYLE_SEP) {
        // A separator whose nonzero id names a child control that has a widget is that control's
        // place on the bar. Its QWidgetAction is created once and keeps the button's width, or 8
        // px when that width is not positive.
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
        // The click is deferred and reaches the core through the toolbar's handle, not a pointer.
        later([h, id] { user::clickToolbarButton(core(h), id); });
      });
      e->toolActions.emplace_back(a);
    }
  }
  for (size_t i = 0; i < tb.buttons().size() && i < e->toolActions.size(); ++i) {
    const auto& b = tb.buttons()[i];
    QAction* a = e->toolActions[i];
    if (!a || (b.style & TBSTYLE_SEP)) continue;
    // An icon is set only from a bitmap index in range, and only while the action has none, so the
    // first icon stays.
    if (b.image >= 0 && static_cast<size_t>(b.image) < tb.bitmaps().size()) {
      std::string file = BitmapFile(tb.bitmaps()[static_cast<size_t>(b.image)]);
      if (!file.empty() && a->icon().isNull()) a->setIcon(QIcon(q(file)));
    }
    std::string tip = ResourceString(b.id);
    // Only the first line of the resource string is kept, so "Save\nSave the file" gives "Save".
    // Without a string, the id itself is shown.
    a->setText(tip.empty() ? QString::number(b.id) : q(tip.substr(0, tip.find('\n'))));
    // A button that is enabled but also indeterminate is still shown disabled.
    a->setEnabled((b.state & TBSTATE_ENABLED) && !(b.state & TBSTATE_INDETERMINATE));
    a->setCheckable((b.state & TBSTATE_CHECKED) || (b.style & TBSTYLE_CHECK));
    a->setChecked(b.state & TBSTATE_CHECKED);
  }
}

}  // namespace platform::windows::qt
