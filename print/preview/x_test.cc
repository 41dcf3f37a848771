// qorctl32 with the real print engine on an X server of the test's own (Xvfb with the fluxbox
// window manager), looked at as a user sees it: every picture is taken from the X server, and keys
// and mouse clicks go through the X server (xdotool). Screenshots land in <build>/screenshots/.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/windows/afx.h"
#include "platform/windows/qt/own_x_server.h"
#include "platform/windows/qt/qt_peer.h"
#include "print/engine/kz.h"
#include "print/engine/real/engine.h"
#include "print/preview/mainfrm.h"
#include "print/preview/prevfram.h"
#include "print/preview/prevview.h"
#include "print/preview/qorctl2.h"
#include "testing/scratch_folder.h"

namespace print::preview {
namespace {

namespace fs = std::filesystem;
namespace x = platform::windows::qt;
using Clock = std::chrono::steady_clock;

constexpr int kShowsWithinMs = 1000;  // what the user sees must change within a second

// The process-wide set-up: a private home with the engine's configuration, three copies of the
// sample job, the Qt peer on the test's X server.
struct World {
  std::string home = test_support::folderForTheRun("qorctl32-x");
  std::string pdf = home + "/pdf";
  std::string file(const std::string& name) const { return home + "/" + name; }
  qt::QtPeer* peer = nullptr;
  World() {
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    std::string config = file("qor30kzq.conf");
    std::ofstream(config) << "pdf.folder = " << pdf << "\nprinter.default = PDF\nzoom.table = 1\n";
    setenv("KZ_ENGINE_CONFIG", config.c_str(), 1);
    fs::create_directories(pdf);
    for (const char* name : {"a.kzf", "b.kzf", "c.kzf"}) fs::copy_file(KZ_SAMPLE_JOB, file(name));
    static int argc = 1;
    static char name[] = "qorctl32";
    static char* argv[] = {name, nullptr};
    peer = new qt::QtPeer(argc, argv);
  }
};

World& world() {
  static World* w = new World;  // the Qt peer lives to the end of the program
  return *w;
}

void work() { world().peer->processEvents(); }

void pause(int ms) { world().peer->processEventsUntil([] { return false; }, ms); }

template <class F>
bool waitFor(F done, int ms = 5000) {
  return world().peer->processEventsUntil(done, ms);
}

// A point of a widget on the screen, for xdotool.
std::vector<std::string> at(const QWidget* w, QPoint local) {
  QRect r = x::ScreenRect(w, QRect(local, QSize(1, 1)));
  return {"mousemove", std::to_string(r.x()), std::to_string(r.y())};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string screenshotFile(const std::string& tag) {
  fs::create_directories(SCREENSHOT_DIR);
  return std::string(SCREENSHOT_DIR) + "/qorctl32-x-" + tag + ".png";
}

// Runs `act` once a modal dialog is up and drawn (within 5 s): the dialog's own event loop runs
// while the test waits for what the dialog leads to.
void whenDialogShows(std::function<void()> act) {
  auto* poll = new QTimer;
  auto start = Clock::now();
  QObject::connect(poll, &QTimer::timeout, [poll, act, start] {
    QWidget* modal = QApplication::activeModalWidget();
    bool up = modal && modal->isVisible() && QApplication::activeWindow() == modal;
    if (!up && Clock::now() - start < std::chrono::seconds(5)) return;
    poll->stop();
    poll->deleteLater();
    if (!up) {
      std::string file = screenshotFile("no-dialog");
      x::SaveScreen(file);
      ADD_FAILURE() << "no dialog came up (modal " << (modal ? "there" : "none") << "); the screen is in " << file;
      return;
    }
    pause(100);  // drawn on the screen
    act();
    // A dialog that the input did not close is cancelled (with any box it opened), so that the
    // test fails rather than hangs.
    QPointer<QWidget> dialog = modal;
    auto* watch = new QTimer;
    auto since = Clock::now();
    QObject::connect(watch, &QTimer::timeout, [watch, dialog, since] {
      if (!dialog || !dialog->isVisible()) {
        watch->stop();
        watch->deleteLater();
        return;
      }
      if (Clock::now() - since < std::chrono::seconds(5)) return;
      std::string file = screenshotFile("dialog-stayed-open");
      x::SaveScreen(file);
      ADD_FAILURE() << "the dialog stayed open; the screen is in " << file;
      if (QWidget* top = QApplication::activeModalWidget())
        QMetaObject::invokeMethod(top, "reject", Qt::QueuedConnection);
    });
    watch->start(200);
  });
  poll->start(50);
}


class OnX : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_OWN_X_SERVER();
    world();
    clearQuit();
  }
  void TearDown() override {
    if (!x::OwnXServerMissing().empty()) return;
    if (CWnd* w = app_.m_pMainWnd; w && w->m_hWnd) w->DestroyWindow();
    FlushDeferredDeletes();
    app_.ExitInstance();
    FlushDeferredDeletes();
    work();
  }

  // The host started as by "qorctl32 <job>", its window shown normal at the default size.
  void startWith(const std::string& job) {
    app_.m_argv = {job};
    ASSERT_TRUE(app_.InitInstance());
    ASSERT_TRUE(waitFor([&] { return pane(kPanePage) == "1/4"; })) << pane(kPanePage);
    // The window manager gives the new window the keyboard, as a desktop does for a program just
    // started.
    QWidget* window = mainWindow();
    ASSERT_TRUE(x::XDoTool({"windowactivate", std::to_string(window->winId())}));
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window; })) << "the window did not get the focus";
  }
  std::string pane(UINT id) {
    CStatusBar& bar = app_.m_pMainFrame->m_wndStatusBar;
    return bar.GetPaneText(bar.CommandToIndex(id));
  }
  CPrevFram* activeFrame() { return dynamic_cast<CPrevFram*>(app_.m_pMainFrame->MDIGetActive()); }
  CPrevView* activeView() {
    CPrevFram* f = activeFrame();
    return f ? dynamic_cast<CPrevView*>(f->GetActiveView()) : nullptr;
  }
  QWidget* widget(CWnd* w) { return w ? world().peer->widgetFor(w->m_hWnd) : nullptr; }
  CWnd* control() { return activeView() ? activeView()->GetDlgItem(kPreviewControlId) : nullptr; }
  // The page area of the active preview: its preview control less the scroll bars.
  QWidget* pageArea() {
    QWidget* c = widget(control());
    if (!c) return nullptr;
    for (QWidget* kid : c->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!qobject_cast<QScrollBar*>(kid)) return kid;
    return nullptr;
  }
  QScrollBar* scrollBar(Qt::Orientation o) {
    QWidget* c = widget(control());
    if (!c) return nullptr;
    for (QScrollBar* b : c->findChildren<QScrollBar*>())
      if (b->orientation() == o) return b;
    return nullptr;
  }
  QToolBar* toolBar() { return qobject_cast<QToolBar*>(widget(&activeFrame()->m_toolBar)); }
  QWidget* toolButton(UINT id) {
    QToolBar* bar = toolBar();
    std::string tip = ResourceString(id);
    for (QAction* a : bar->actions())
      if (!a->isSeparator() && a->text() == QString::fromStdString(tip.substr(0, tip.find('\n'))))
        return bar->widgetForAction(a);
    return nullptr;
  }
  QMainWindow* mainWindow() { return qobject_cast<QMainWindow*>(widget(app_.m_pMainWnd)); }
  QRect areaOnScreen() {
    QWidget* a = pageArea();
    return a ? x::ScreenRect(a, a->rect()) : QRect();
  }
  QImage settled() { return x::SettledScreen(areaOnScreen(), 150, 3000, work); }

  CPrevApp app_;
};

// Each way of turning, zooming and scrolling, by the user through the X server: the page area
// that the X server shows must change within a second.
TEST_F(OnX, EveryWayOfTurningZoomingAndScrollingShowsOnTheScreen) {
  startWith(world().file("a.kzf"));
  QWidget* page = pageArea();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(x::XDoTool(at(page, page->rect().center()) + std::vector<std::string>{"click", "1"}));
  struct Step {
    const char* what;
    std::function<std::vector<std::string>()> input;
    std::string pageAfter, zoomAfter;
  };
  auto key = [](const char* k) { return [k] { return std::vector<std::string>{"key", k}; }; };
  auto click = [&](std::function<QWidget*()> w, std::function<QPoint(QWidget*)> where) {
    return [=] {
      QWidget* target = w();
      return at(target, where(target)) + std::vector<std::string>{"click", "1"};
    };
  };
  auto wheel = [&](const char* button, bool shift) {
    return [=, this] {
      std::vector<std::string> a = at(pageArea(), pageArea()->rect().center());
      if (shift) a = a + std::vector<std::string>{"keydown", "shift"};
      a = a + std::vector<std::string>{"click", button};
      if (shift) a = a + std::vector<std::string>{"keyup", "shift"};
      return a;
    };
  };
  auto middle = [](QWidget* w) { return w->rect().center(); };
  auto tab = [&](int index) {
    return [=, this] {
      auto* tabs = qobject_cast<QTabBar*>(widget(activeView()->GetDlgItem(kTabControlId)));
      return at(tabs, tabs->tabRect(index).center()) + std::vector<std::string>{"click", "1"};
    };
  };
  // The vertical scroll bar's thumb dragged 60 pixels down.
  auto dragThumb = [&] {
    QScrollBar* bar = scrollBar(Qt::Vertical);
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = Qt::Vertical;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.subControls = QStyle::SC_All;
    QPoint thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar).center();
    QRect from = x::ScreenRect(bar, QRect(thumb, QSize(1, 1)));
    return at(bar, thumb) + std::vector<std::string>{"mousedown", "1", "mousemove", std::to_string(from.x()),
                                                     std::to_string(from.y() + 30), "mousemove", std::to_string(from.x()),
                                                     std::to_string(from.y() + 60), "mouseup", "1"};
  };
  // Ansicht, Ganze Seite: the menu opened with a click, then its item clicked.
  auto fitPageFromTheMenu = [&] {
    QMenuBar* bar = mainWindow()->menuBar();
    QAction* view = nullptr;
    for (QAction* a : bar->actions())
      if (a->text() == "&Ansicht") view = a;
    x::XDoTool(at(bar, bar->actionGeometry(view).center()) + std::vector<std::string>{"click", "1"});
    waitFor([&] { return view->menu()->isVisible(); }, 2000);
    pause(100);
    for (QAction* a : view->menu()->actions())
      if (a->text().startsWith("&Ganze Seite"))
        return at(view->menu(), view->menu()->actionGeometry(a).center()) + std::vector<std::string>{"click", "1"};
    return std::vector<std::string>{"key", "Escape"};
  };
  const Step steps[] = {
      {"PgDn", key("Next"), "2/4", "100%"},
      {"PgUp", key("Prior"), "1/4", "100%"},
      {"End", key("End"), "4/4", "100%"},
      {"Home", key("Home"), "1/4", "100%"},
      {"the next-page button", click([&] { return toolButton(kCmdNextPage); }, middle), "2/4", "100%"},
      {"the wheel", wheel("5", false), "2/4", "100%"},
      {"the arrow key down", key("Down"), "2/4", "100%"},
      {"a click on the vertical scroll bar", click([&] { return scrollBar(Qt::Vertical); },
                                                    [](QWidget* w) { return QPoint(w->width() / 2, w->height() - 30); }),
       "2/4", "100%"},
      {"the zoom-in button", click([&] { return toolButton(kCmdZoomIn); }, middle), "2/4", "200%"},
      {"Shift with the wheel", wheel("5", true), "2/4", "200%"},
      {"the arrow key right", key("Right"), "2/4", "200%"},
      {"a click on the horizontal scroll bar's arrow",
       click([&] { return scrollBar(Qt::Horizontal); }, [](QWidget* w) { return QPoint(w->width() - 6, w->height() / 2); }),
       "2/4", "200%"},
      {"the zoom-out button", click([&] { return toolButton(kCmdZoomOut); }, middle), "2/4", "100%"},
      {"dragging the vertical scroll bar's thumb", dragThumb, "2/4", "100%"},
      {"a click on the tab Beiträge", tab(2), "4/4", "100%"},
      {"a click on the tab Übersicht", tab(0), "1/4", "100%"},
      {"Ganze Seite from the Ansicht menu", fitPageFromTheMenu, "1/4", ""},
      {"the Doppelseite button", click([&] { return toolButton(kCmdViewMode2); }, middle), "1/4", ""},
      {"the Einzelseite button", click([&] { return toolButton(kCmdViewMode1); }, middle), "1/4", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    QRect area = areaOnScreen();
    ASSERT_FALSE(area.isEmpty());
    QImage before = settled();
    ASSERT_TRUE(x::XDoTool(step.input()));
    if (!x::ScreenChanges(area, before, kShowsWithinMs, work)) {
      std::string file = screenshotFile("unchanged");
      x::SaveScreen(file);
      ADD_FAILURE() << "the page area did not change on the screen; the screen is in " << file;
    }
    EXPECT_TRUE(waitFor([&] {
      return pane(kPanePage) == step.pageAfter && (step.zoomAfter.empty() || pane(kPaneZoom) == step.zoomAfter);
    }, 2000)) << pane(kPanePage) << " " << pane(kPaneZoom);
  }
}


// A new preview window that is not maximised, at 400 %: it lies inside the main window with both
// scroll bars in sight, its horizontal bar takes it to the page's right edge, and page 2 chosen
// in the page dialog shows there at once.
TEST_F(OnX, ANewChildAtFourHundredPercentShowsThePagesRightEdgeAndPageTwo) {
  startWith(world().file("b.kzf"));
  CPrevFram* frame = activeFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->IsZoomed());
  auto* sub = qobject_cast<QMdiSubWindow*>(widget(frame));
  ASSERT_NE(sub, nullptr);
  QWidget* viewport = sub->mdiArea()->viewport();
  EXPECT_TRUE(viewport->rect().contains(sub->geometry()))
      << "child " << sub->geometry().x() << "," << sub->geometry().y() << " " << sub->width() << "x" << sub->height()
      << " in an area of " << viewport->width() << "x" << viewport->height();

  // 400 % from the zoom box, by the keyboard in its open list.
  QWidget* combo = widget(&frame->m_toolBar.m_zoomCombo);
  ASSERT_NE(combo, nullptr);
  QImage before = settled();
  ASSERT_TRUE(x::XDoTool(at(combo, combo->rect().center()) +
                         std::vector<std::string>{"click", "1", "sleep", "0.3", "key", "Down", "Down", "Down", "Down",
                                                  "Down", "Return"}));
  ASSERT_TRUE(waitFor([&] { return pane(kPaneZoom) == "400%"; })) << pane(kPaneZoom);
  EXPECT_TRUE(x::ScreenChanges(areaOnScreen(), before, kShowsWithinMs, work));

  QScrollBar* horizontal = scrollBar(Qt::Horizontal);
  ASSERT_NE(horizontal, nullptr);
  ASSERT_TRUE(horizontal->isVisible());
  QRect barOnScreen = x::ScreenRect(horizontal, horizontal->rect());
  QRect areaShown = x::ScreenRect(viewport, viewport->rect());
  EXPECT_TRUE(areaShown.contains(barOnScreen)) << "the horizontal scroll bar is outside the main window's MDI area";

  // Clicks into the bar right of its thumb, as a user pages to the right edge; then down to text.
  CWnd* c = control();
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(c->GetScrollInfo(SB_HORZ, &si));
  int end = si.nMax - static_cast<int>(si.nPage) + 1;
  ASSERT_GT(end, 0) << "the page is wider than the view at 400 %";
  for (int i = 0; i < 20 && c->GetScrollPos(SB_HORZ) < end; ++i) {
    ASSERT_TRUE(x::XDoTool(at(horizontal, QPoint(horizontal->width() - 24, horizontal->height() / 2)) +
                           std::vector<std::string>{"click", "1"}));
    pause(50);
  }
  ASSERT_EQ(c->GetScrollPos(SB_HORZ), end);
  QScrollBar* vertical = scrollBar(Qt::Vertical);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(x::XDoTool(at(vertical, QPoint(vertical->width() / 2, vertical->height() - 24)) +
                           std::vector<std::string>{"click", "1"}));
    pause(50);
  }
  QImage rightEdge = settled();
  // The page's right edge: the grey beside the page shows in the last pixels of the area.
  QColor beside = rightEdge.pixelColor(rightEdge.width() - 3, rightEdge.height() / 2);
  EXPECT_EQ(beside, QColor(128, 128, 128)) << beside.name().toStdString();
  std::string file = screenshotFile("zoom400-right-edge");
  ASSERT_TRUE(x::SaveScreen(file));
  std::printf("screenshot: %s\n", file.c_str());

  // Page 2 in the page dialog (Strg+G): typed while the dialog is up.
  whenDialogShows([] {
    x::XDoTool({"key", "ctrl+a"});
    x::XDoTool({"type", "2"});  // xdotool's "type" takes every word after it
    x::XDoTool({"key", "Return"});
  });
  ASSERT_TRUE(x::XDoTool({"key", "ctrl+g"}));
  ASSERT_TRUE(waitFor([&] { return pane(kPanePage) == "2/4"; })) << pane(kPanePage);
  EXPECT_TRUE(x::ScreenChanges(areaOnScreen(), rightEdge, kShowsWithinMs, work));
  EXPECT_EQ(c->GetScrollPos(SB_HORZ), end) << "the view stays at the right edge";
  for (int i = 0; i < 2; ++i) {  // down to the column "Abteilung" of the member list
    ASSERT_TRUE(x::XDoTool(at(vertical, QPoint(vertical->width() / 2, vertical->height() - 24)) +
                           std::vector<std::string>{"click", "1"}));
    pause(50);
  }
  QImage pageTwo = settled();
  EXPECT_EQ(pageTwo.pixelColor(pageTwo.width() - 3, pageTwo.height() / 2), QColor(128, 128, 128));
  file = screenshotFile("zoom400-page2");
  ASSERT_TRUE(x::SaveScreen(file));
  std::printf("screenshot: %s\n", file.c_str());
}

// Three previews, the active one maximised, cascaded and then tiled from the Fenster menu: the
// maximised child is restored first, the main window's title (as the X server holds it) names the
// active document once in every state, and every child lies inside the main window with its whole
// toolbar.
TEST_F(OnX, CascadeAndTileFromAMaximisedChild) {
  startWith(world().file("a.kzf"));
  HWND main = app_.m_pMainWnd->m_hWnd;
  auto titleNamesOnce = [&](const std::string& document) {
    std::string title;
    waitFor([&] {
      title = x::WindowTitle(mainWindow());
      return title.find(document) != std::string::npos;
    }, 2000);
    std::size_t first = title.find(document);
    EXPECT_TRUE(first != std::string::npos && title.find(document, first + 1) == std::string::npos) << title;
    EXPECT_EQ(title.rfind("Kessbor Druckvorschau", 0), 0u) << title;
  };
  // Both scroll bars of a child's page lie inside the MDI area on the screen.
  auto barsInSight = [&](CMDIChildWnd* child) {
    auto* sub = qobject_cast<QMdiSubWindow*>(widget(child));
    QWidget* viewport = sub->mdiArea()->viewport();
    QRect shown = x::ScreenRect(viewport, viewport->rect());
    QWidget* c = widget(child->GetActiveView()->GetDlgItem(kPreviewControlId));
    ASSERT_NE(c, nullptr);
    for (QScrollBar* bar : c->findChildren<QScrollBar*>()) {
      EXPECT_TRUE(bar->isVisible());
      EXPECT_TRUE(shown.contains(x::ScreenRect(bar, bar->rect()))) << child->GetWindowText() << ": a scroll bar outside";
    }
  };
  titleNamesOnce("a.kzf");

  KZLoadJobFile(world().file("b.kzf").c_str(), main, 0);
  ASSERT_TRUE(waitFor([&] { return app_.m_pMainFrame->children().size() == 2; }));
  auto* subB = qobject_cast<QMdiSubWindow*>(widget(activeFrame()));
  ASSERT_NE(subB, nullptr);
  pause(200);
  ASSERT_TRUE(x::XDoTool(at(subB, QPoint(subB->width() / 2, 8)) + std::vector<std::string>{"click", "--repeat", "2", "1"}));
  ASSERT_TRUE(waitFor([&] { return activeFrame() && activeFrame()->IsZoomed(); })) << "maximised by a double click";
  titleNamesOnce("b.kzf");

  // A preview opened now takes the maximised one's place.
  KZLoadJobFile(world().file("c.kzf").c_str(), main, 0);
  ASSERT_TRUE(waitFor([&] { return app_.m_pMainFrame->children().size() == 3; }));
  CPrevFram* c = activeFrame();
  EXPECT_TRUE(c->IsZoomed());
  EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(widget(c))->isMaximized());
  titleNamesOnce("c.kzf");
  pause(200);
  barsInSight(c);
  int zoomed = 0;
  for (CMDIChildWnd* child : app_.m_pMainFrame->children()) zoomed += child->IsZoomed() ? 1 : 0;
  EXPECT_EQ(zoomed, 1);

  auto arrangedInside = [&](const char* how) {
    SCOPED_TRACE(how);
    pause(300);
    QMainWindow* window = mainWindow();
    QWidget* corner = window->menuBar()->cornerWidget(Qt::TopRightCorner);
    EXPECT_TRUE(!corner || !corner->isVisible()) << "the menu bar still holds a maximised child's buttons";
    titleNamesOnce("c.kzf");
    for (CMDIChildWnd* child : app_.m_pMainFrame->children()) {
      auto* sub = qobject_cast<QMdiSubWindow*>(widget(child));
      ASSERT_NE(sub, nullptr);
      std::string name = child->GetWindowText();
      EXPECT_FALSE(child->IsZoomed() || sub->isMaximized()) << name;
      EXPECT_TRUE(sub->mdiArea()->viewport()->rect().contains(sub->geometry())) << name << " reaches past the MDI area";
      barsInSight(child);
      auto* prev = dynamic_cast<CPrevFram*>(child);
      auto* bar = qobject_cast<QToolBar*>(widget(&prev->m_toolBar));
      ASSERT_NE(bar, nullptr);
      for (QToolButton* b : bar->findChildren<QToolButton*>())
        if (b->objectName() == "qt_toolbar_ext_button") {
          EXPECT_FALSE(b->isVisible()) << name << ": buttons hidden behind »";
        }
    }
  };
  ASSERT_TRUE(x::XDoTool({"key", "alt+f", "sleep", "0.3", "key", "b"}));  // Fenster, Überlappend
  ASSERT_TRUE(waitFor([&] { return !c->IsZoomed(); }));
  arrangedInside("cascaded");
  std::string file = screenshotFile("cascaded-from-maximised");
  ASSERT_TRUE(x::SaveScreen(file));
  std::printf("screenshot: %s\n", file.c_str());

  auto* subC = qobject_cast<QMdiSubWindow*>(widget(c));
  ASSERT_TRUE(x::XDoTool(at(subC, QPoint(subC->width() / 2, 8)) + std::vector<std::string>{"click", "--repeat", "2", "1"}));
  ASSERT_TRUE(waitFor([&] { return c->IsZoomed(); }));
  titleNamesOnce("c.kzf");
  ASSERT_TRUE(x::XDoTool({"key", "alt+f", "sleep", "0.3", "key", "n"}));  // Fenster, Nebeneinander
  ASSERT_TRUE(waitFor([&] { return !c->IsZoomed(); }));
  arrangedInside("tiled");
  file = screenshotFile("tiled-from-maximised");
  ASSERT_TRUE(x::SaveScreen(file));
  std::printf("screenshot: %s\n", file.c_str());

  // The maximised child closed by its close box: the child that becomes active is named once.
  ASSERT_TRUE(x::XDoTool(at(subC, QPoint(subC->width() / 2, 8)) + std::vector<std::string>{"click", "--repeat", "2", "1"}));
  ASSERT_TRUE(waitFor([&] { return c->IsZoomed(); }));
  subC->close();
  ASSERT_TRUE(waitFor([&] { return app_.m_pMainFrame->children().size() == 2; }));
  pause(300);
  CPrevFram* next = activeFrame();
  ASSERT_NE(next, nullptr);
  titleNamesOnce(next->GetWindowText());
  auto* subNext = qobject_cast<QMdiSubWindow*>(widget(next));
  EXPECT_EQ(next->IsZoomed(), subNext->isMaximized());
  QWidget* corner = mainWindow()->menuBar()->cornerWidget(Qt::TopRightCorner);
  EXPECT_EQ(corner && corner->isVisible(), subNext->isMaximized()) << "the menu bar's child buttons";
}

// The print dialog by its keys: Strg+P, Alt+B for the page range, the range typed, Enter. What was
// typed shows in the field, and the PDF holds exactly those pages.
TEST_F(OnX, APageRangeTypedAfterAltBShowsAndPrints) {
  startWith(world().file("a.kzf"));
  std::string typed, shot;
  bool enabled = false;
  whenDialogShows([&] {
    x::XDoTool({"key", "alt+b"});
    pause(300);
    x::XDoTool({"type", "2-3"});
    pause(300);
    QWidget* dialog = QApplication::activeModalWidget();
    if (auto* edit = dialog ? dialog->findChild<QLineEdit*>() : nullptr) {
      typed = edit->text().toStdString();
      enabled = edit->isEnabled();
    }
    shot = screenshotFile("print-dialog-range");
    x::SaveScreen(shot);
    x::XDoTool({"key", "Return"});
  });
  ASSERT_TRUE(x::XDoTool({"key", "ctrl+p"}));
  std::string pdf;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& e : fs::directory_iterator(world().pdf))
      if (e.path().extension() == ".pdf" && fs::file_size(e.path()) > 0) pdf = e.path().string();
    return !pdf.empty();
  }, 10000)) << "typed: " << typed;
  std::printf("screenshot: %s\n", shot.c_str());
  EXPECT_TRUE(enabled);
  EXPECT_EQ(typed, "2-3");
  std::string txt = pdf + ".txt";
  std::string cmd = "pdftotext '" + pdf + "' '" + txt + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::stringstream text;
  text << std::ifstream(txt).rdbuf();
  EXPECT_EQ(text.str().find("Seite 1 von 4"), std::string::npos);
  EXPECT_NE(text.str().find("Seite 2 von 4"), std::string::npos);
  EXPECT_NE(text.str().find("Seite 3 von 4"), std::string::npos);
  EXPECT_EQ(text.str().find("Seite 4 von 4"), std::string::npos);
  fs::remove(pdf);
  fs::remove(txt);
}

}  // namespace
}  // namespace print::preview

int main(int argc, char** argv) { return platform::windows::qt::RunTestsOnOwnXServer(argc, argv); }
