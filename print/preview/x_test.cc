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
#include <QStyleOptionTitleBar>
#include <QRadioButton>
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
    for (const char* name : {"a.kzf", "b.kzf", "c.kzf", "d.kzf", "e.kzf", "f.kzf"}) fs::copy_file(KZ_SAMPLE_JOB, file(name));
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

  // Opens another job as the engine does for its open dialog (KZLoadJobFile), waits until its
  // preview is the active one, and returns its frame.
  CPrevFram* openJob(const std::string& name) {
    size_t before = app_.m_pMainFrame->children().size();
    KZLoadJobFile(world().file(name).c_str(), app_.m_pMainWnd->m_hWnd, 0);
    bool up = waitFor([&] {
      return app_.m_pMainFrame->children().size() == before + 1 && activeFrame() &&
             activeFrame()->GetWindowText() == name && activeView()->m_nPageCount == 4;
    });
    EXPECT_TRUE(up) << name << " did not come up";
    pause(200);
    return up ? activeFrame() : nullptr;
  }
  CPrevFram* frameNamed(const std::string& name) {
    for (CMDIChildWnd* c : app_.m_pMainFrame->children())
      if (c->GetWindowText() == name) return dynamic_cast<CPrevFram*>(c);
    return nullptr;
  }
  // The page area of a child's preview (its preview control less the scroll bars).
  QWidget* pageAreaOf(CMDIChildWnd* child) {
    CWnd* c = child && child->GetActiveView() ? child->GetActiveView()->GetDlgItem(kPreviewControlId) : nullptr;
    QWidget* w = widget(c);
    if (!w) return nullptr;
    for (QWidget* kid : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!qobject_cast<QScrollBar*>(kid)) return kid;
    return nullptr;
  }
  QMdiSubWindow* subOf(CMDIChildWnd* child) { return qobject_cast<QMdiSubWindow*>(widget(child)); }
  // The key `key` typed through the X server changes the page area of `child` on the screen within
  // a second.
  bool keyChangesPage(const char* key, CMDIChildWnd* child) {
    QWidget* page = pageAreaOf(child);
    if (!page) return false;
    QRect area = x::ScreenRect(page, page->rect());
    QImage before = x::SettledScreen(area, 150, 3000, work);
    x::XDoTool({"key", key});
    if (x::ScreenChanges(area, before, kShowsWithinMs, work)) return true;
    std::string file = screenshotFile(std::string("unchanged-after-") + key);
    x::SaveScreen(file);
    ADD_FAILURE() << key << " did not change " << child->GetWindowText() << " on the screen; the screen is in " << file;
    return false;
  }
  std::string mainTitle() { return x::WindowTitle(mainWindow()); }
  void saveScreen(const std::string& tag) {
    std::string file = screenshotFile(tag);
    ASSERT_TRUE(x::SaveScreen(file));
    std::printf("screenshot: %s\n", file.c_str());
  }

  CPrevApp app_;
};

// A click at the centre of `r` of a widget, through the X server.
std::vector<std::string> clickAt(const QWidget* w, const QRect& r) {
  return x::MouseAt(w, r.center(), {"click", "1"});
}

// Where the title bar of an MDI child draws one of its buttons (SC_TitleBarMinButton, ...).
QRect titleBarButton(QMdiSubWindow* sub, QStyle::SubControl which) {
  QStyleOptionTitleBar opt;
  opt.initFrom(sub);
  opt.titleBarFlags = sub->windowFlags();
  opt.titleBarState = sub->windowState();
  opt.subControls = QStyle::SC_All;
  int height = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub);
  opt.rect = QRect(0, 0, sub->width(), height);
  return sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, which, sub);
}

// Each way of turning, zooming and scrolling, by the user through the X server: the page area
// that the X server shows must change within a second.
TEST_F(OnX, EveryWayOfTurningZoomingAndScrollingShowsOnTheScreen) {
  startWith(world().file("a.kzf"));
  QWidget* page = pageArea();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(x::XDoTool(x::MouseAt(page, page->rect().center(), {"click", "1"})));
  struct Step {
    const char* what;
    std::function<std::vector<std::string>()> input;
    std::string pageAfter, zoomAfter;
  };
  auto key = [](const char* k) { return [k] { return std::vector<std::string>{"key", k}; }; };
  auto click = [&](std::function<QWidget*()> w, std::function<QPoint(QWidget*)> where) {
    return [=] {
      QWidget* target = w();
      return x::MouseAt(target, where(target), {"click", "1"});
    };
  };
  auto wheel = [&](const char* button, bool shift) {
    return [=, this] {
      if (!shift) return x::MouseAt(pageArea(), pageArea()->rect().center(), {"click", button});
      return x::MouseAt(pageArea(), pageArea()->rect().center(), {"keydown", "shift", "click", button, "keyup", "shift"});
    };
  };
  auto middle = [](QWidget* w) { return w->rect().center(); };
  auto tab = [&](int index) {
    return [=, this] {
      auto* tabs = qobject_cast<QTabBar*>(widget(activeView()->GetDlgItem(kTabControlId)));
      return x::MouseAt(tabs, tabs->tabRect(index).center(), {"click", "1"});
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
    return x::MouseAt(bar, thumb, {"mousedown", "1", "mousemove", std::to_string(from.x()),
                                                     std::to_string(from.y() + 30), "mousemove", std::to_string(from.x()),
                                                     std::to_string(from.y() + 60), "mouseup", "1"});
  };
  // Ansicht, Ganze Seite: the menu opened with a click, then its item clicked.
  auto fitPageFromTheMenu = [&] {
    QMenuBar* bar = mainWindow()->menuBar();
    QAction* view = nullptr;
    for (QAction* a : bar->actions())
      if (a->text() == "&Ansicht") view = a;
    x::XDoTool(x::MouseAt(bar, bar->actionGeometry(view).center(), {"click", "1"}));
    waitFor([&] { return view->menu()->isVisible(); }, 2000);
    pause(100);
    for (QAction* a : view->menu()->actions())
      if (a->text().startsWith("&Ganze Seite"))
        return x::MouseAt(view->menu(), view->menu()->actionGeometry(a).center(), {"click", "1"});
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
  ASSERT_TRUE(x::XDoTool(x::MouseAt(combo, combo->rect().center(), {"click", "1", "sleep", "0.3", "key", "Down", "Down", "Down", "Down",
                                                  "Down", "Return"})));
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
    ASSERT_TRUE(x::XDoTool(x::MouseAt(horizontal, QPoint(horizontal->width() - 24, horizontal->height() / 2), {"click", "1"})));
    pause(50);
  }
  ASSERT_EQ(c->GetScrollPos(SB_HORZ), end);
  QScrollBar* vertical = scrollBar(Qt::Vertical);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(x::XDoTool(x::MouseAt(vertical, QPoint(vertical->width() / 2, vertical->height() - 24), {"click", "1"})));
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
    ASSERT_TRUE(x::XDoTool(x::MouseAt(vertical, QPoint(vertical->width() / 2, vertical->height() - 24), {"click", "1"})));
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
  ASSERT_TRUE(x::XDoTool(x::MouseAt(subB, QPoint(subB->width() / 2, 8), {"click", "--repeat", "2", "1"})));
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
  ASSERT_TRUE(x::XDoTool(x::MouseAt(subC, QPoint(subC->width() / 2, 8), {"click", "--repeat", "2", "1"})));
  ASSERT_TRUE(waitFor([&] { return c->IsZoomed(); }));
  titleNamesOnce("c.kzf");
  ASSERT_TRUE(x::XDoTool({"key", "alt+f", "sleep", "0.3", "key", "n"}));  // Fenster, Nebeneinander
  ASSERT_TRUE(waitFor([&] { return !c->IsZoomed(); }));
  arrangedInside("tiled");
  file = screenshotFile("tiled-from-maximised");
  ASSERT_TRUE(x::SaveScreen(file));
  std::printf("screenshot: %s\n", file.c_str());

  // The maximised child closed by its close box: the child that becomes active takes its place
  // maximised and is named once.
  ASSERT_TRUE(x::XDoTool(x::MouseAt(subC, QPoint(subC->width() / 2, 8), {"click", "--repeat", "2", "1"})));
  ASSERT_TRUE(waitFor([&] { return c->IsZoomed(); }));
  subC->close();
  ASSERT_TRUE(waitFor([&] { return app_.m_pMainFrame->children().size() == 2; }));
  pause(300);
  CPrevFram* next = activeFrame();
  ASSERT_NE(next, nullptr);
  titleNamesOnce(next->GetWindowText());
  auto* subNext = qobject_cast<QMdiSubWindow*>(widget(next));
  EXPECT_TRUE(next->IsZoomed());
  EXPECT_TRUE(subNext->isMaximized());
  QWidget* corner = mainWindow()->menuBar()->cornerWidget(Qt::TopRightCorner);
  EXPECT_TRUE(corner && corner->isVisible()) << "the menu bar's child buttons";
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

// The keys act in a preview as soon as it is in front, without a click on the page first: an arrow
// key scrolls the page of a preview opened by the command line, of one opened with Strg+O, and of
// one brought to the front with Strg+Tab.
TEST_F(OnX, ArrowKeysActAtOnceAfterOpeningStrgOAndStrgTab) {
  startWith(world().file("a.kzf"));
  CPrevFram* a = activeFrame();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(keyChangesPage("Down", a)) << "opened by the command line";

  whenDialogShows([] {
    x::XDoTool({"key", "ctrl+a"});
    x::XDoTool({"type", world().file("b.kzf")});
    x::XDoTool({"key", "Return"});
  });
  ASSERT_TRUE(x::XDoTool({"key", "ctrl+o"}));
  ASSERT_TRUE(waitFor([&] { return activeFrame() && activeFrame()->GetWindowText() == "b.kzf"; }))
      << "Strg+O opened nothing";
  CPrevFram* b = activeFrame();
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == mainWindow(); }));
  EXPECT_TRUE(keyChangesPage("Down", b)) << "opened with Strg+O";

  ASSERT_TRUE(x::XDoTool({"key", "ctrl+Tab"}));
  ASSERT_TRUE(waitFor([&] { return activeFrame() == a; })) << "Strg+Tab did not bring a.kzf to the front";
  EXPECT_TRUE(keyChangesPage("Right", a) || keyChangesPage("Down", a)) << "brought to the front with Strg+Tab";
  EXPECT_TRUE(keyChangesPage("Next", a));
  EXPECT_EQ(pane(kPanePage), "2/4");
}

// The active one of two cascaded previews minimised with its button: the other one comes to the
// front as the active one (its title bar, the main title, the status panes, the keys); Strg+Tab
// passes the minimised one. The same from a maximised child through the minimise button in the
// menu bar's corner: with no preview left in front, the status panes are empty.
TEST_F(OnX, MinimisingTheActiveChildHandsTheKeysToTheOneInFront) {
  startWith(world().file("a.kzf"));
  CPrevFram* a = activeFrame();
  CPrevFram* c = openJob("c.kzf");
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(x::XDoTool({"key", "alt+f", "sleep", "0.3", "key", "b"}));  // Fenster, Überlappend
  pause(300);
  QMdiSubWindow* subA = subOf(a);
  QMdiSubWindow* subC = subOf(c);
  ASSERT_TRUE(x::XDoTool(clickAt(subC, titleBarButton(subC, QStyle::SC_TitleBarMinButton))));
  ASSERT_TRUE(waitFor([&] { return c->IsIconic() && activeFrame() == a; }))
      << "minimised: " << c->IsIconic() << ", active: " << (activeFrame() ? activeFrame()->GetWindowText() : "none");
  EXPECT_TRUE(waitFor([&] { return subA->mdiArea()->activeSubWindow() == subA; })) << "a.kzf drawn as the active one";
  EXPECT_TRUE(waitFor([&] { return mainTitle().find("a.kzf") != std::string::npos; }, 2000)) << mainTitle();
  EXPECT_EQ(pane(kPanePage), "1/4");
  pause(300);
  saveScreen("minimised-active-of-two");
  EXPECT_TRUE(keyChangesPage("Next", a));
  EXPECT_TRUE(waitFor([&] { return pane(kPanePage) == "2/4"; }, 2000)) << pane(kPanePage);
  EXPECT_EQ(dynamic_cast<CPrevView*>(c->GetActiveView())->m_nCurrentPage, 1) << "the minimised c.kzf stays on page 1";

  // Strg+Tab passes the minimised c.kzf: from a third preview b.kzf to a.kzf and back to b.kzf.
  CPrevFram* b = openJob("b.kzf");
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(x::XDoTool({"key", "ctrl+Tab"}));
  ASSERT_TRUE(waitFor([&] { return activeFrame() == a; })) << activeFrame()->GetWindowText();
  ASSERT_TRUE(x::XDoTool({"key", "ctrl+Tab"}));
  ASSERT_TRUE(waitFor([&] { return activeFrame() == b; })) << activeFrame()->GetWindowText();
  EXPECT_TRUE(c->IsIconic());
  QMdiSubWindow* subB = subOf(b);
  ASSERT_TRUE(x::XDoTool(clickAt(subB, titleBarButton(subB, QStyle::SC_TitleBarMinButton))));
  ASSERT_TRUE(waitFor([&] { return b->IsIconic() && activeFrame() == a; }));

  // a.kzf maximised by a double click on its title, then minimised by the menu bar's corner button.
  ASSERT_TRUE(x::XDoTool(x::MouseAt(subA, QPoint(subA->width() / 2, 8), {"click", "--repeat", "2", "1"})));
  ASSERT_TRUE(waitFor([&] { return a->IsZoomed(); }));
  pause(300);
  QWidget* corner = mainWindow()->menuBar()->cornerWidget(Qt::TopRightCorner);
  ASSERT_TRUE(corner && corner->isVisible());
  QStyleOptionComplex opt;
  opt.initFrom(corner);
  opt.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
  QRect minButton = corner->style()->subControlRect(QStyle::CC_MdiControls, &opt, QStyle::SC_MdiMinButton, corner);
  ASSERT_TRUE(x::XDoTool(clickAt(corner, minButton)));
  ASSERT_TRUE(waitFor([&] { return a->IsIconic(); })) << "the corner button did not minimise a.kzf";
  EXPECT_TRUE(waitFor([&] { return activeFrame() == nullptr; })) << activeFrame()->GetWindowText();
  EXPECT_EQ(pane(kPanePage), "");
  EXPECT_EQ(pane(kPaneZoom), "");
  EXPECT_TRUE(waitFor([&] { return mainTitle() == "Kessbor Druckvorschau"; }, 2000)) << mainTitle();
}

// The print dialog's radio buttons stay radio buttons: "Seitenbereich" clicked twice stays checked
// with the range field enabled, "Alle Seiten" clicked twice likewise with the field disabled.
TEST_F(OnX, RadioButtonsClickedTwiceStayChecked) {
  startWith(world().file("a.kzf"));
  struct Seen {
    bool rangeChecked = false, fieldEnabled = false, othersOff = false;
    bool allChecked = false, fieldDisabled = false;
  } seen;
  std::string shot;
  whenDialogShows([&] {
    QWidget* dialog = QApplication::activeModalWidget();
    QRadioButton *all = nullptr, *range = nullptr;
    for (QRadioButton* r : dialog->findChildren<QRadioButton*>()) {
      if (r->text().startsWith("&Alle")) all = r;
      if (r->text().startsWith("Seiten&bereich")) range = r;
    }
    QLineEdit* field = dialog->findChild<QLineEdit*>();
    if (!all || !range || !field) return;
    // Clicks on the button's circle: a click beside its label is no click of the button.
    for (int i = 0; i < 2; ++i) {
      x::XDoTool(x::MouseAt(range, QPoint(8, range->height() / 2), {"click", "1"}));
      pause(300);
    }
    seen.rangeChecked = range->isChecked();
    seen.fieldEnabled = field->isEnabled();
    seen.othersOff = true;
    for (QRadioButton* r : dialog->findChildren<QRadioButton*>()) seen.othersOff &= r == range || !r->isChecked();
    shot = screenshotFile("print-dialog-range-clicked-twice");
    x::SaveScreen(shot);
    for (int i = 0; i < 2; ++i) {
      x::XDoTool(x::MouseAt(all, QPoint(8, all->height() / 2), {"click", "1"}));
      pause(300);
    }
    seen.allChecked = all->isChecked() && !range->isChecked();
    seen.fieldDisabled = !field->isEnabled();
    x::XDoTool({"key", "Escape"});
  });
  ASSERT_TRUE(x::XDoTool({"key", "ctrl+p"}));
  ASSERT_TRUE(waitFor([&] { return !shot.empty() && !QApplication::activeModalWidget(); }, 10000));
  std::printf("screenshot: %s\n", shot.c_str());
  EXPECT_TRUE(seen.rangeChecked);
  EXPECT_TRUE(seen.fieldEnabled);
  EXPECT_TRUE(seen.othersOff);
  EXPECT_TRUE(seen.allChecked);
  EXPECT_TRUE(seen.fieldDisabled);
}

// Six previews tiled in the main window of 800 x 600: none covers another, and each shows a part
// of its page (the white of the paper) on the screen.
TEST_F(OnX, SixPreviewsTiledEachShowAPartOfThePage) {
  startWith(world().file("a.kzf"));
  for (const char* name : {"b.kzf", "c.kzf", "d.kzf", "e.kzf", "f.kzf"}) ASSERT_NE(openJob(name), nullptr);
  ASSERT_TRUE(x::XDoTool({"key", "alt+f", "sleep", "0.3", "key", "n"}));  // Fenster, Nebeneinander
  pause(500);
  std::vector<CMDIChildWnd*> kids = app_.m_pMainFrame->children();
  ASSERT_EQ(kids.size(), 6u);
  QWidget* viewport = subOf(kids[0])->mdiArea()->viewport();
  for (CMDIChildWnd* child : kids) {
    SCOPED_TRACE(child->GetWindowText());
    QMdiSubWindow* sub = subOf(child);
    EXPECT_TRUE(viewport->rect().contains(sub->geometry()));
    for (CMDIChildWnd* other : kids) {
      if (other == child) continue;
      EXPECT_FALSE(sub->geometry().intersects(subOf(other)->geometry())) << other->GetWindowText();
    }
    QWidget* page = pageAreaOf(child);
    ASSERT_NE(page, nullptr);
    EXPECT_GE(page->height(), qt::QtPeer::kLeastPicture) << "the page area is " << page->width() << "x" << page->height();
    QImage shown = x::GrabScreen(x::ScreenRect(page, page->rect()));
    int paper = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x0 = 0; x0 < shown.width(); ++x0) paper += shown.pixelColor(x0, y) == QColor(Qt::white) ? 1 : 0;
    EXPECT_GT(paper, shown.width() * shown.height() / 4) << "too little of the page on the screen";
  }
  saveScreen("six-tiled-800x600");
}

// Three cascaded previews, the main window made 500 x 400 and then 800 x 600 again: the children
// come back to their sizes and places, three different ones.
TEST_F(OnX, CascadedChildrenComeBackAfterTheMainWindowShrankAndGrew) {
  startWith(world().file("a.kzf"));
  ASSERT_NE(openJob("b.kzf"), nullptr);
  ASSERT_NE(openJob("c.kzf"), nullptr);
  ASSERT_TRUE(x::XDoTool({"key", "alt+f", "sleep", "0.3", "key", "b"}));  // Fenster, Überlappend
  pause(500);
  std::vector<CMDIChildWnd*> kids = app_.m_pMainFrame->children();
  ASSERT_EQ(kids.size(), 3u);
  std::vector<QRect> before;
  for (CMDIChildWnd* child : kids) before.push_back(subOf(child)->geometry());
  QMainWindow* window = mainWindow();
  QWidget* viewport = subOf(kids[0])->mdiArea()->viewport();
  std::string id = std::to_string(window->winId());
  QSize full = window->size();
  ASSERT_TRUE(x::XDoTool({"windowsize", id, "500", "400"}));
  ASSERT_TRUE(waitFor([&] { return window->width() == 500 && window->height() == 400; })) << window->width();
  pause(300);
  for (size_t i = 0; i < kids.size(); ++i) {
    QRect squeezed = subOf(kids[i])->geometry();
    EXPECT_TRUE(viewport->rect().contains(squeezed)) << kids[i]->GetWindowText() << " squeezed inside";
    for (size_t k = 0; k < i; ++k) EXPECT_NE(squeezed, subOf(kids[k])->geometry()) << "one on top of another";
  }
  saveScreen("three-squeezed-500x400");
  ASSERT_TRUE(x::XDoTool({"windowsize", id, std::to_string(full.width()), std::to_string(full.height())}));
  ASSERT_TRUE(waitFor([&] { return window->size() == full; }));
  pause(500);
  for (size_t i = 0; i < kids.size(); ++i) {
    QRect now = subOf(kids[i])->geometry();
    EXPECT_EQ(now, before[i]) << kids[i]->GetWindowText() << " at " << now.x() << "," << now.y() << " " << now.width()
                              << "x" << now.height();
    for (size_t k = 0; k < i; ++k) EXPECT_NE(now.topLeft(), subOf(kids[k])->geometry().topLeft());
  }
  saveScreen("three-after-shrink-and-grow");
}

// The Fenster menu lists the three previews, numbered, the active one checked; its number brings
// another one to the front with the keys.
TEST_F(OnX, TheFensterMenuListsThePreviewsAndBringsOneToTheFront) {
  startWith(world().file("a.kzf"));
  CPrevFram* a = activeFrame();
  ASSERT_NE(openJob("b.kzf"), nullptr);
  ASSERT_NE(openJob("c.kzf"), nullptr);
  ASSERT_TRUE(x::XDoTool({"key", "alt+f"}));
  QMenu* fenster = nullptr;
  for (QAction* act : mainWindow()->menuBar()->actions())
    if (act->text() == "&Fenster") fenster = act->menu();
  ASSERT_NE(fenster, nullptr);
  ASSERT_TRUE(waitFor([&] { return fenster->isVisible(); }, 2000));
  pause(300);
  std::vector<std::string> listed;
  std::string checked;
  for (QAction* act : fenster->actions())
    if (act->text().startsWith("&") && act->text().size() > 2 && act->text()[1].isDigit()) {
      listed.push_back(act->text().toStdString());
      if (act->isChecked()) checked = act->text().toStdString();
    }
  saveScreen("fenster-menu-three-previews");
  EXPECT_EQ(listed, (std::vector<std::string>{"&1 a.kzf", "&2 b.kzf", "&3 c.kzf"}));
  EXPECT_EQ(checked, "&3 c.kzf");
  ASSERT_TRUE(x::XDoTool({"key", "1"}));
  ASSERT_TRUE(waitFor([&] { return activeFrame() == a; }));
  EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == mainWindow() && !fenster->isVisible(); }));
  EXPECT_TRUE(keyChangesPage("Down", a));
}

}  // namespace
}  // namespace print::preview

int main(int argc, char** argv) { return platform::windows::qt::RunTestsOnOwnXServer(argc, argv); }
