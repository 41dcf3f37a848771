// qorctl32 with the real print engine and the Qt peers: the sample job shown, paged, zoomed and
// printed to the "PDF" printer; screenshots of the main window land in <build>/screenshots/.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise (the Xvfb run sets xcb).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/windows/afx.h"
#include "platform/windows/qt/qt_peer.h"
#include "print/engine/real/engine.h"
#include "print/preview/mainfrm.h"
#include "print/preview/prevfram.h"
#include "print/preview/prevview.h"
#include "print/preview/qorctl2.h"
#include "print/preview/selprint.h"
#include "testing/scratch_folder.h"

namespace print::preview {
namespace {

namespace fs = std::filesystem;

std::string tempFolder(const std::string& tag) { return test_support::folderForTheRun("qorctl32-" + tag); }

// The process-wide set-up: a private profile and engine configuration, the Qt peer.
struct World {
  std::string home = tempFolder("home");
  std::string pdf = home + "/pdf";
  std::string config = home + "/qor30kzq.conf";
  qt::QtPeer* peer = nullptr;
  // The engine's configuration: the common settings and `extra`, read again by the engine.
  void configure(const std::string& extra) {
    std::ofstream(config) << "pdf.folder = " << pdf << "\nprinter.default = PDF\nzoom.table = 1\n" << extra;
    print::engine::Engine::get().reloadConfig();
  }
  World() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    std::ofstream(config) << "pdf.folder = " << pdf << "\nprinter.default = PDF\nzoom.table = 1\n";
    setenv("KZ_ENGINE_CONFIG", config.c_str(), 1);
    fs::create_directories(pdf);
    static int argc = 1;
    static char name[] = "qorctl32";
    static char* argv[] = {name, nullptr};
    peer = new qt::QtPeer(argc, argv);
  }
};

World& world() {
  static World* w = [] {
    auto* made = new World;  // the Qt peer lives to the end of the program
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(world().home, ec);
    });
    return made;
  }();
  return *w;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    world();
    clearQuit();
  }
  void TearDown() override {
    world().configure("");
    if (CWnd* w = app_.m_pMainWnd; w && w->m_hWnd) w->DestroyWindow();
    FlushDeferredDeletes();
    app_.ExitInstance();
    FlushDeferredDeletes();
  }
  // Lets Qt and the engine work until `done` holds or `ms` milliseconds have passed.
  template <class F>
  bool waitFor(F done, int ms = 5000) {
    return world().peer->processEventsUntil(done, ms);
  }
  std::string pane(UINT id) {
    CStatusBar& bar = app_.m_pMainFrame->m_wndStatusBar;
    return bar.GetPaneText(bar.CommandToIndex(id));
  }
  CPrevView* activeView() {
    CMDIChildWnd* child = app_.m_pMainFrame ? app_.m_pMainFrame->MDIGetActive() : nullptr;
    return child ? dynamic_cast<CPrevView*>(child->GetActiveView()) : nullptr;
  }
  std::string screenshot(const std::string& tag) {
    QWidget* w = world().peer->widgetFor(app_.m_pMainWnd->m_hWnd);
    if (!w) return "";
    fs::create_directories(SCREENSHOT_DIR);
    std::string file = std::string(SCREENSHOT_DIR) + "/qorctl32-" + tag + "-" +
                       QGuiApplication::platformName().toStdString() + ".png";
    QImage shot = w->grab().toImage();
    if (!shot.save(QString::fromStdString(file))) return "";
    std::printf("screenshot: %s\n", file.c_str());
    return file;
  }

  CPrevApp app_;
};

TEST_F(EndToEnd, StartsWithSampleJobOnPageOneAtHundredPercent) {
  app_.m_argv = {KZ_SAMPLE_JOB};
  app_.m_nCmdShow = SW_SHOWMAXIMIZED;
  ASSERT_TRUE(app_.InitInstance());
  ASSERT_TRUE(waitFor([&] { return pane(kPanePage) == "1/4" && pane(kPaneZoom) == "100%"; }))
      << pane(kPanePage) << " " << pane(kPaneZoom);
  CPrevView* view = activeView();
  ASSERT_NE(view, nullptr);
  EXPECT_NE(view->m_hPreview, 0u);
  EXPECT_EQ(view->GetDocument()->GetTitle(), "mitgliederliste.kzf");
  auto* tabs = dynamic_cast<CTabCtrl*>(view->GetDlgItem(kTabControlId));
  ASSERT_NE(tabs, nullptr);
  EXPECT_GE(tabs->GetItemCount(), 2);
  waitFor([] { return false; }, 300);  // give the window a moment to be drawn
  std::string file = screenshot("sample");
  ASSERT_FALSE(file.empty());
  QImage shot(QString::fromStdString(file));
  EXPECT_GT(shot.width(), 200);
  EXPECT_GT(shot.height(), 200);
}

// Option 54: the preview's frame locks the main window's Close at its first paint; closing the
// preview gives the lock back through the engine, and then the main window closes.
TEST_F(EndToEnd, WithOption54TheMainWindowClosesOnceItsPreviewIsClosed) {
  world().configure("option.54 = 1\n");
  app_.m_argv = {KZ_SAMPLE_JOB};
  ASSERT_TRUE(app_.InitInstance());
  ASSERT_TRUE(waitFor([&] { return activeView() != nullptr && app_.m_nCloseLock == 1; }))
      << "lock " << app_.m_nCloseLock;
  HWND main = app_.m_pMainWnd->m_hWnd;
  app_.m_pMainWnd->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
  waitFor([] { return false; }, 100);
  ASSERT_TRUE(IsWindow(main)) << "Close is refused while the preview holds the lock";

  app_.m_pMainFrame->SendCommand(ID_FILE_CLOSE);
  ASSERT_TRUE(waitFor([&] { return activeView() == nullptr && app_.m_nCloseLock == 0; }))
      << "lock " << app_.m_nCloseLock;
  app_.m_pMainWnd->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
  EXPECT_TRUE(waitFor([&] { return !IsWindow(main); }));
  // The closed main window ended the application's loop; Qt's next loops must run again.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

// The dialogs a user meets in a preview, in German, as Qt draws them: the engine's open and save
// dialogs (titled with string 15394), the print dialog and the page dialog. Each is looked at, saved as a
// screenshot and cancelled.
TEST_F(EndToEnd, TheOpenPrintAndPageDialogsAreGerman) {
  app_.m_argv = {KZ_SAMPLE_JOB};
  ASSERT_TRUE(app_.InitInstance());
  ASSERT_TRUE(waitFor([&] { return pane(kPanePage) == "1/4"; })) << pane(kPanePage);
  struct Seen {
    std::string title, file, printer;
    std::vector<std::string> buttons;
  };
  auto look = [&](UINT command, const std::string& tag) {
    Seen seen;
    QTimer::singleShot(200, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      seen.title = modal->windowTitle().toStdString();
      for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty()) seen.buttons.push_back(b->text().toStdString());
      if (auto* combo = modal->findChild<QComboBox*>()) seen.printer = combo->currentText().toStdString();
      fs::create_directories(SCREENSHOT_DIR);
      std::string file = std::string(SCREENSHOT_DIR) + "/qorctl32-" + tag + ".png";
      if (modal->grab().toImage().save(QString::fromStdString(file))) seen.file = file;
      std::printf("screenshot: %s\n", file.c_str());
      QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    });
    app_.m_pMainFrame->SendCommand(command);
    return seen;
  };
  auto has = [](const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  Seen open = look(kCmdOpenJob, "open-dialog");
  EXPECT_EQ(open.title, "Druckauftrag auswählen");
  EXPECT_TRUE(has(open.buttons, "Abbrechen") && has(open.buttons, "Öffnen")) << ::testing::PrintToString(open.buttons);
  EXPECT_FALSE(open.file.empty());
  Seen save = look(kCmdSaveJob, "save-dialog");
  EXPECT_EQ(save.title, "Druckauftrag auswählen");
  EXPECT_TRUE(has(save.buttons, "Abbrechen") && has(save.buttons, "Speichern")) << ::testing::PrintToString(save.buttons);
  Seen print = look(kCmdPrint, "print-dialog");
  EXPECT_EQ(print.title, "Drucken");
  EXPECT_TRUE(has(print.buttons, "Abbrechen") && has(print.buttons, "&Alle Seiten")) << ::testing::PrintToString(print.buttons);
  EXPECT_FALSE(print.file.empty());
  EXPECT_EQ(print.printer, "PDF") << "the current printer is preselected";
  Seen page = look(kCmdGotoPageDialog, "page-dialog");
  EXPECT_EQ(page.title, "Gehe zu Seite");
  EXPECT_TRUE(has(page.buttons, "Abbrechen")) << ::testing::PrintToString(page.buttons);
  EXPECT_FALSE(page.file.empty());
  EXPECT_NE(activeView(), nullptr) << "cancelling changed nothing";
}

TEST_F(EndToEnd, OpenPageZoomAndPrintToPdf) {
  ASSERT_TRUE(app_.InitInstance());
  EXPECT_EQ(activeView(), nullptr);
  DialogScript script;
  script.answerFileDialog(KZ_SAMPLE_JOB);
  app_.m_pMainFrame->SendCommand(ID_FILE_OPEN);
  ASSERT_TRUE(waitFor([&] { return pane(kPanePage) == "1/4"; })) << pane(kPanePage);

  app_.m_pMainFrame->SendCommand(kCmdNextPage);  // next page
  ASSERT_TRUE(waitFor([&] { return pane(kPanePage) == "2/4"; })) << pane(kPanePage);

  auto* frame = dynamic_cast<CPrevFram*>(app_.m_pMainFrame->MDIGetActive());
  ASSERT_NE(frame, nullptr);
  CComboBox& zoom = frame->m_toolBar.m_zoomCombo;
  int row = zoom.FindString(-1, "200%");
  ASSERT_GE(row, 0);
  user::selectCombo(&zoom, row);
  ASSERT_TRUE(waitFor([&] { return pane(kPaneZoom) == "200%"; })) << pane(kPaneZoom);
  EXPECT_EQ(zoom.GetLBText(zoom.GetCurSel()), "200%");
  screenshot("page2-zoom200");

  std::string listed;
  script.answer(kPrintDialogId, [&](CDialog& d) {
    auto* combo = dynamic_cast<CComboBox*>(d.GetDlgItem(kPrinterComboId));
    for (const auto& s : combo->items()) listed += s + "|";
    int pdf = -1;
    for (int i = 0; i < combo->GetCount(); ++i)
      if (StripPrinterBrackets(combo->GetLBText(i)) == "PDF") pdf = i;
    user::selectCombo(d, kPrinterComboId, pdf);
    user::click(d, kRadioAllPages);
    user::click(d, IDOK);
  });
  app_.m_pMainFrame->SendCommand(kCmdPrint);
  EXPECT_NE(listed.find("PDF"), std::string::npos) << listed;
  EXPECT_EQ(activeView()->m_strLastPrinter, "PDF");

  std::string pdf;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& e : fs::directory_iterator(world().pdf))
      if (e.path().extension() == ".pdf" && fs::file_size(e.path()) > 0) pdf = e.path().string();
    return !pdf.empty();
  }));
  std::string txt = pdf + ".txt";
  std::string cmd = "pdftotext '" + pdf + "' '" + txt + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::stringstream text;
  text << std::ifstream(txt).rdbuf();
  for (int page = 1; page <= 4; ++page)
    EXPECT_NE(text.str().find("Seite " + std::to_string(page) + " von 4"), std::string::npos) << page;
  EXPECT_NE(text.str().find("Mitgliederliste"), std::string::npos);
}

// A page at 400 % scrolled to its right edge with the preview's horizontal scroll bar, then moved
// back and forth by the arrow keys and the sideways wheel; the screenshot shows the right edge.
TEST_F(EndToEnd, ScrollBarsReachTheRightEdgeOfAPageAtFourHundredPercent) {
  app_.m_argv = {KZ_SAMPLE_JOB};
  ASSERT_TRUE(app_.InitInstance());
  ASSERT_TRUE(waitFor([&] { return pane(kPanePage) == "1/4"; })) << pane(kPanePage);
  auto* frame = dynamic_cast<CPrevFram*>(app_.m_pMainFrame->MDIGetActive());
  ASSERT_NE(frame, nullptr);
  frame->ShowWindow(SW_SHOWMAXIMIZED);
  CComboBox& zoom = frame->m_toolBar.m_zoomCombo;
  user::selectCombo(&zoom, zoom.FindString(-1, "400%"));
  ASSERT_TRUE(waitFor([&] { return pane(kPaneZoom) == "400%"; })) << pane(kPaneZoom);
  CWnd* control = activeView()->GetDlgItem(kPreviewControlId);
  ASSERT_NE(control, nullptr);
  QWidget* widget = world().peer->widgetFor(control->m_hWnd);
  ASSERT_NE(widget, nullptr);
  QScrollBar* horizontal = nullptr;
  for (QScrollBar* bar : widget->findChildren<QScrollBar*>())
    if (bar->orientation() == Qt::Horizontal) horizontal = bar;
  ASSERT_NE(horizontal, nullptr);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(waitFor([&] { return control->GetScrollInfo(SB_HORZ, &si) && si.nMax > static_cast<int>(si.nPage); }));
  EXPECT_TRUE(horizontal->isVisible());
  EXPECT_TRUE(horizontal->isEnabled());

  horizontal->triggerAction(QAbstractSlider::SliderToMaximum);  // as the user drags it to the end
  int end = si.nMax - static_cast<int>(si.nPage) + 1;
  ASSERT_TRUE(waitFor([&] { return control->GetScrollPos(SB_HORZ) == end; })) << control->GetScrollPos(SB_HORZ);
  EXPECT_EQ(horizontal->value(), end);
  for (int i = 0; i < 3; ++i) control->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);  // down to the text
  waitFor([] { return false; }, 300);
  std::string file = screenshot("page1-zoom400-right-edge");
  ASSERT_FALSE(file.empty());

  user::pressKey(*control, VK_LEFT);  // a line back
  EXPECT_LT(control->GetScrollPos(SB_HORZ), end);
  control->SendMessage(WM_MOUSEHWHEEL, MAKEWPARAM(MK_SHIFT, 120), 0);  // Shift with the wheel: right
  EXPECT_EQ(control->GetScrollPos(SB_HORZ), end);
  int top = control->GetScrollPos(SB_VERT);
  user::pressKey(*control, VK_DOWN);
  EXPECT_GT(control->GetScrollPos(SB_VERT), top);
}

// The zoom box keeps the focus after it was used; keys go to the accelerators first all the same,
// so PgDn turns the page rather than the zoom, and Esc hands the focus back to the preview.
TEST_F(EndToEnd, AfterTheZoomBoxPageDownTurnsThePageAndEscapeReturnsTheFocus) {
  app_.m_argv = {KZ_SAMPLE_JOB};
  ASSERT_TRUE(app_.InitInstance());
  ASSERT_TRUE(waitFor([&] { return pane(kPanePage) == "1/4"; })) << pane(kPanePage);
  auto* frame = dynamic_cast<CPrevFram*>(app_.m_pMainFrame->MDIGetActive());
  ASSERT_NE(frame, nullptr);
  CComboBox& zoom = frame->m_toolBar.m_zoomCombo;
  auto* combo = qobject_cast<QComboBox*>(world().peer->widgetFor(zoom.m_hWnd));
  ASSERT_NE(combo, nullptr);
  QWidget* main = world().peer->widgetFor(app_.m_pMainWnd->m_hWnd);
  main->activateWindow();
  combo->setFocus(Qt::OtherFocusReason);
  combo->setCurrentIndex(zoom.FindString(-1, "200%"));
  emit combo->activated(combo->currentIndex());  // chosen by the user
  ASSERT_TRUE(waitFor([&] { return pane(kPaneZoom) == "200%"; })) << pane(kPaneZoom);

  QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  QApplication::sendEvent(combo, &pageDown);
  ASSERT_TRUE(waitFor([&] { return pane(kPanePage) == "2/4"; })) << pane(kPanePage);
  EXPECT_EQ(zoom.GetLBText(zoom.GetCurSel()), "200%");
  EXPECT_EQ(pane(kPaneZoom), "200%");

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(combo, &escape);
  EXPECT_EQ(CWnd::GetFocus(), activeView()->GetDlgItem(kPreviewControlId));
  EXPECT_TRUE(IsWindow(app_.m_pMainWnd->m_hWnd));  // not taken as the main window's Esc
}

// The main window closed the way the window manager closes it (its close box, Alt+F4: a close
// event on the top-level widget) with two preview windows open, inside the program's own message
// loop: the loop ends with 0, every preview closes once and the profile is written.
TEST_F(EndToEnd, ClosingTheMainWindowWithTwoPreviewsEndsWithZeroAndSavesTheProfile) {
  static char name[] = "qorctl32";
  static char job[] = KZ_SAMPLE_JOB;
  static char* argv[] = {name, job, nullptr};
  bool closed = false;
  int step = 0;
  QTimer driver;
  driver.setInterval(50);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    CMainFrame* main = app_.m_pMainFrame;
    if (!main || !main->m_hWnd) return;
    switch (step) {
      case 0:  // the sample job's preview is up: open a second one
        if (main->children().size() != 1 || pane(kPanePage) != "1/4") return;
        app_.AddToRecentFileList(KZ_SAMPLE_JOB);
        main->OpenTitledPreview("Zweite Vorschau");
        ++step;
        return;
      case 1:
        if (main->children().size() != 2) return;
        ++step;
        if (QWidget* w = world().peer->widgetFor(main->m_hWnd)) {
          w->close();
          closed = true;
        }
        return;
      default:
        return;
    }
  });
  driver.start();
  QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });  // a hung close fails the test
  int code = RunApplication(app_, 2, argv);
  driver.stop();
  EXPECT_TRUE(closed);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(app_.m_pMainWnd, nullptr);
  EXPECT_TRUE(app_.docTemplates().front()->documents().empty());
  std::stringstream ini;
  ini << std::ifstream(app_.profilePath()).rdbuf();
  EXPECT_NE(ini.str().find(std::string("File1=") + KZ_SAMPLE_JOB), std::string::npos) << ini.str();
}

}  // namespace
}  // namespace print::preview
