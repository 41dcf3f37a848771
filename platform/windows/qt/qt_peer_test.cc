// The Qt peers, offscreen: an MDI main window with two child windows, a toolbar with its zoom box
// and a status bar, saved as a screenshot; Qt events coming back as the core's messages.
#include "platform/windows/qt/qt_peer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QAbstractButton>
#include <QPainter>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/windows/afx.h"
#include "platform/windows/test_app.h"

namespace platform::windows {
namespace {

using namespace testing;

qt::QtPeer& peer() {
  static int argc = 1;
  static char name[] = "window_qt_tests";
  static char* argv[] = {name, nullptr};
  static qt::QtPeer* p = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new qt::QtPeer(argc, argv);
  }();
  return *p;
}

// Toolbar pictures a person can tell apart in the screenshot.
void paintImages(const std::string& folder) {
  const std::pair<const char*, QColor> images[] = {{"b2001", Qt::darkBlue}, {"b2002", Qt::darkGreen},
                                                   {"b2007", Qt::darkRed}, {"app", Qt::darkYellow},
                                                   {"tool", Qt::darkCyan}};
  for (const auto& [name, colour] : images) {
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setBrush(colour);
    p.drawRoundedRect(2, 2, 16, 16, 4, 4);
    p.end();
    img.save(QString::fromStdString(folder + "/img/" + name + ".png"));
  }
}

class QtPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer();
    folder = TempFolder("qt");
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    resources = WriteTestResources(folder);
    paintImages(folder);
    trail.clear();
    app = std::make_unique<TestApp>();
    app->resources = resources;
    ASSERT_TRUE(app->InitInstance());
    main = dynamic_cast<TestMainFrame*>(app->m_pMainWnd);
    ASSERT_NE(main, nullptr);
    main->MoveWindow(0, 0, 900, 600);
    main->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    app->ExitInstance();
    peer().processEvents();
    FlushDeferredDeletes();
    app.reset();
    std::filesystem::remove_all(folder);
  }
  CDocument* newDoc() { return app->docTemplates().front()->OpenDocumentFile(nullptr); }
  QMdiArea* mdi() { return qobject_cast<QMdiArea*>(peer().widgetFor(main->m_hWndMDIClient)); }

  std::string folder, resources;
  std::unique_ptr<TestApp> app;
  TestMainFrame* main = nullptr;
};

// Grabs the modal dialog that `open` shows into <build>/screenshots/<name>.png, then closes it.
std::string grabModal(const std::string& name, const std::function<void()>& open, QString* title = nullptr,
                      QStringList* buttons = nullptr) {
  std::string file = std::string(SCREENSHOT_DIR) + "/" + name + ".png";
  std::filesystem::create_directories(SCREENSHOT_DIR);
  bool grabbed = false;
  std::function<void()> tryGrab;
  tryGrab = [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) {
      QTimer::singleShot(50, tryGrab);
      return;
    }
    QApplication::processEvents();
    if (title) *title = w->windowTitle();
    if (buttons)
      for (QPushButton* b : w->findChildren<QPushButton*>()) *buttons << b->text();
    grabbed = w->grab().save(QString::fromStdString(file));
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
  };
  QTimer::singleShot(100, tryGrab);
  open();
  if (grabbed) std::printf("screenshot: %s\n", file.c_str());
  return grabbed ? file : "";
}

// Qt's own texts in German: the library's Save As dialog, message box buttons and the MDI child's
// system menu; texts from outside shown as they are (no markup), a maximised child's name once in
// the main title, the child's icon from its resource set.
TEST_F(QtPeerTest, GermanPlainTextsTitleAndIcon) {
  CDocument* d = newDoc();
  d->SetTitle("<b>Liste</b>");
  auto* child = dynamic_cast<TestChild*>(d->firstView()->GetParentFrame());
  peer().processEvents();
  auto* sub = qobject_cast<QMdiSubWindow*>(peer().widgetFor(child->m_hWnd));
  ASSERT_NE(sub, nullptr);
  QStringList system;
  for (QAction* a : sub->systemMenu()->actions()) system << a->text().remove('&');
  EXPECT_TRUE(system.contains("Schließen")) << system.join("|").toStdString();
  EXPECT_TRUE(system.contains("Wiederherstellen")) << system.join("|").toStdString();
  EXPECT_FALSE(sub->windowIcon().isNull());

  QWidget* window = peer().widgetFor(main->m_hWnd);
  user::maximizeBox(*child);
  peer().processEvents();
  EXPECT_EQ(window->windowTitle().count("Liste"), 1) << window->windowTitle().toStdString();
  user::restoreBox(*child);
  peer().processEvents();
  EXPECT_EQ(window->windowTitle(), "Testprogramm - <b>Liste</b>");
  d->SetTitle("M\xFCller.tst");  // a file name in a single-byte code page, not UTF-8
  peer().processEvents();
  EXPECT_EQ(sub->windowTitle(), QString::fromUtf8("M\xC3\xBCller.tst"));

  QString title;
  QStringList buttons;
  std::string path = folder + "/liste.tst";
  EXPECT_FALSE(grabModal("library-save-as-de", [&] { peer().fileDialog(false, &path, "Testdateien (*.tst)", main); },
                         &title).empty());
  EXPECT_EQ(title, "Speichern unter");
  std::string text = "Die Datei \"<h1><font color=red>/srv/daten/ein/sehr/langer/pfad/mit/vielen/ordnern/"
                     "und/noch/mehr/ordnern/mitgliederliste-2026.kzf</font></h1>\" kann nicht gespeichert werden.";
  EXPECT_FALSE(grabModal("library-message-box-de", [&] { peer().messageBox(main, text, "Testprogramm",
                                                                             MB_YESNOCANCEL | MB_ICONQUESTION); },
                         &title, &buttons).empty());
  EXPECT_TRUE(buttons.contains("&Ja") || buttons.contains("Ja")) << buttons.join("|").toStdString();
  EXPECT_TRUE(buttons.contains("Abbrechen")) << buttons.join("|").toStdString();
}

TEST_F(QtPeerTest, MdiMainWindowWithTwoChildrenToolbarAndStatusBarScreenshot) {
  CDocument* a = newDoc();
  CDocument* b = newDoc();
  a->SetTitle("Rechnungen");
  b->SetTitle("Mitgliederliste");
  main->m_statusBar.SetPaneText(1, "3/7");
  main->m_statusBar.SetPaneText(2, "150%");
  auto* tabs = dynamic_cast<CTabCtrl*>(b->firstView()->GetDlgItem(1712));
  ASSERT_NE(tabs, nullptr);
  tabs->InsertItem(0, "Seite 1", 1);
  tabs->InsertItem(1, "Seite 2", 2);
  app->OnIdle(0);
  peer().processEvents();

  ASSERT_NE(mdi(), nullptr);
  EXPECT_EQ(mdi()->subWindowList().size(), 2);
  auto* sub = qobject_cast<QMdiSubWindow*>(peer().widgetFor(b->firstView()->GetParentFrame()->m_hWnd));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(mdi()->activeSubWindow(), sub);
  EXPECT_EQ(sub->windowTitle(), "Mitgliederliste");
  auto* child = dynamic_cast<TestChild*>(b->firstView()->GetParentFrame());
  auto* bar = qobject_cast<QToolBar*>(peer().widgetFor(child->m_toolBar.m_hWnd));
  ASSERT_NE(bar, nullptr);
  auto* combo = qobject_cast<QComboBox*>(peer().widgetFor(child->m_zoom.m_hWnd));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 4);
  EXPECT_EQ(combo->currentText(), "Breite");
  EXPECT_EQ(combo->parentWidget(), bar);
  auto* status = peer().widgetFor(main->m_statusBar.m_hWnd);
  ASSERT_NE(status, nullptr);
  QStringList paneTexts;
  for (QLabel* l : status->findChildren<QLabel*>()) paneTexts << l->text();
  EXPECT_TRUE(paneTexts.contains("3/7"));
  EXPECT_TRUE(paneTexts.contains("150%"));

  QWidget* window = peer().widgetFor(main->m_hWnd);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Testprogramm - Mitgliederliste");
  std::filesystem::create_directories(SCREENSHOT_DIR);
  std::string file = std::string(SCREENSHOT_DIR) + "/mdi_main_window.png";
  QImage shot = window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_GE(shot.width(), 800);
  ASSERT_TRUE(shot.save(QString::fromStdString(file)));
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
  std::printf("screenshot: %s\n", file.c_str());
}

TEST_F(QtPeerTest, QtEventsComeBackAsCoreMessages) {
  CDocument* a = newDoc();
  CDocument* b = newDoc();
  peer().processEvents();
  auto* childA = dynamic_cast<TestChild*>(a->firstView()->GetParentFrame());
  auto* childB = dynamic_cast<TestChild*>(b->firstView()->GetParentFrame());
  auto* subA = qobject_cast<QMdiSubWindow*>(peer().widgetFor(childA->m_hWnd));
  auto* subB = qobject_cast<QMdiSubWindow*>(peer().widgetFor(childB->m_hWnd));
  ASSERT_TRUE(subA && subB);

  // Close greyed for child A only: its close box does nothing; B's closes B and its document.
  childA->GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_GRAYED | MF_DISABLED);
  peer().processEvents();
  EXPECT_FALSE(subA->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(subB->windowFlags() & Qt::WindowCloseButtonHint);
  subA->close();
  peer().processEvents();
  EXPECT_EQ(main->children().size(), 2u);
  subB->close();
  peer().processEvents();
  EXPECT_EQ(main->children().size(), 1u);
  EXPECT_EQ(mdi()->subWindowList().size(), 1);

  // Minimise and maximise from Qt reach the core's show state (WM_SIZE).
  subA->showMaximized();
  peer().processEvents();
  EXPECT_TRUE(childA->IsZoomed());
  subA->showNormal();
  peer().processEvents();
  EXPECT_FALSE(childA->IsZoomed());

  // A resize of the main window is WM_SIZE with the new size.
  QWidget* window = peer().widgetFor(main->m_hWnd);
  window->resize(700, 500);
  peer().processEvents();
  RECT r;
  main->GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 700);
  EXPECT_EQ(r.Height(), 500);

  // Hidden and shown again from Qt: WM_SHOWWINDOW.
  window->hide();
  peer().processEvents();
  EXPECT_FALSE(main->isShown());
  window->show();
  peer().processEvents();
  EXPECT_TRUE(main->isShown());

  // Keys: an accelerator sends its command, other keys arrive as WM_KEYDOWN.
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QApplication::sendEvent(window, &f5);
  EXPECT_EQ(trail, std::vector<std::string>{"main:2004"});
  trail.clear();

  // Dropped files: WM_DROPFILES.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/tmp/a.kzf"), QUrl::fromLocalFile("/tmp/b.kzf")});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  EXPECT_EQ(main->dropped, (std::vector<std::string>{"/tmp/a.kzf", "/tmp/b.kzf"}));

  // The zoom box: a user's choice notifies the frame, a choice made by the program does not.
  auto* combo = qobject_cast<QComboBox*>(peer().widgetFor(childA->m_zoom.m_hWnd));
  ASSERT_NE(combo, nullptr);
  childA->m_zoom.SetCurSel(3);
  peer().processEvents();
  EXPECT_EQ(combo->currentIndex(), 3);
  EXPECT_TRUE(trail.empty());
  emit combo->activated(2);
  peer().processEvents();
  EXPECT_EQ(trail, std::vector<std::string>{"combo:2"});
  EXPECT_EQ(childA->m_zoom.GetCurSel(), 2);

  // The tab strip: a click selects and notifies; inserting from the program does not.
  auto* tabsCore = dynamic_cast<CTabCtrl*>(a->firstView()->GetDlgItem(1712));
  tabsCore->InsertItem(0, "Eins", 1);
  tabsCore->InsertItem(1, "Zwei", 2);
  peer().processEvents();
  auto* tabs = qobject_cast<QTabBar*>(peer().widgetFor(tabsCore->m_hWnd));
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->count(), 2);
  trail.clear();
  tabs->setCurrentIndex(1);
  EXPECT_EQ(tabsCore->GetCurSel(), 1);
  EXPECT_EQ(trail, std::vector<std::string>{"tab:1"});
  // A click on the selected tab notifies as well (the program goes to the tab's start again).
  trail.clear();
  QPoint onTab = tabs->tabRect(1).center();
  QMouseEvent press(QEvent::MouseButtonPress, onTab, tabs->mapToGlobal(onTab), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(tabs, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, onTab, tabs->mapToGlobal(onTab), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(tabs, &release);
  EXPECT_EQ(trail, std::vector<std::string>{"tab:1"});
  // The tabs are no stop of the Tab key (no WS_TABSTOP in the form); the page control is.
  EXPECT_EQ(tabs->focusPolicy(), Qt::ClickFocus);
  EXPECT_TRUE(peer().widgetFor(a->firstView()->GetDlgItem(1093)->m_hWnd)->focusPolicy() & Qt::TabFocus);
}

// A radio button clicked while checked stays checked, in the widget and in the core; exactly one of
// the group is checked after every click.
TEST_F(QtPeerTest, RadioButtonsClickedTwiceStayChecked) {
  std::vector<std::vector<int>> checks;
  std::function<void()> clickRadios;
  clickRadios = [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      QTimer::singleShot(50, clickRadios);
      return;
    }
    HWND h = dialog->property("winlib_hwnd").toUInt();
    CWnd* core = CWnd::FromHandle(h);
    ASSERT_NE(core, nullptr);
    auto radio = [&](int id) { return qobject_cast<QAbstractButton*>(peer().widgetFor(core->GetDlgItem(id)->m_hWnd)); };
    for (int id : {1474, 1474, 1472, 1472}) {
      radio(id)->click();
      peer().processEvents();
      std::vector<int> state;
      for (int r : {1472, 1473, 1474})
        state.push_back((radio(r)->isChecked() ? 1 : 0) + 2 * dynamic_cast<CButton*>(core->GetDlgItem(r))->GetCheck());
      checks.push_back(state);
    }
    dialog->reject();
  };
  QTimer::singleShot(50, clickRadios);
  CDialog dlg(161);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Each entry: 1 for the widget checked plus 2 for the core's check.
  EXPECT_EQ(checks, (std::vector<std::vector<int>>{{0, 0, 3}, {0, 0, 3}, {3, 0, 0}, {3, 0, 0}}));
}

TEST_F(QtPeerTest, MenuBarFollowsTheActiveChildAndUpdatesWhenOpened) {
  peer().processEvents();
  QWidget* window = peer().widgetFor(main->m_hWnd);
  auto* mw = qobject_cast<QMainWindow*>(window);
  ASSERT_NE(mw, nullptr);
  ASSERT_EQ(mw->menuBar()->actions().size(), 2);
  newDoc();
  peer().processEvents();
  QMenu* test = mw->menuBar()->actions().at(1)->menu();
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->actions().size(), 9);  // the child's menu
  emit test->aboutToShow();
  QAction* nobody = nullptr;
  for (QAction* act : test->actions())
    if (act->text() == "Niemand") nobody = act;
  ASSERT_NE(nobody, nullptr);
  EXPECT_FALSE(nobody->isEnabled());
}

}  // namespace
}  // namespace platform::windows
