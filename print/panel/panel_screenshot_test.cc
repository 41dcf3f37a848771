// The control panel drawn by the Qt peers (offscreen) with the real engine and its resource
// library: every tool as an icon with its caption and in the tool menu; the picture is saved for a
// person to look at (<build>/screenshots/qorcntrl_panel.png). A double click in the drawn list
// opens the tool's engine dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/windows/qt/qt_peer.h"
#include "platform/windows/test_app.h"
#include "print/engine/real/dialogs.h"
#include "print/panel/mainfrm.h"
#include "print/panel/mainview.h"
#include "print/panel/qorcntrl.h"
#include "print/panel/test_support.h"

namespace print::panel {
namespace {

// One peer, created on first use and never deleted, shared by every test. The platform variable is
// set before it exists, so Qt draws offscreen. argc and argv are static so they stay valid as long
// as the peer.
platform::windows::qt::QtPeer& peer() {
  static int argc = 1;
  static char name[] = "qorcntrl_screenshot_tests";
  static char* argv[] = {name, nullptr};
  static platform::windows::qt::QtPeer* p = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new platform::windows::qt::QtPeer(argc, argv);
  }();
  return *p;
}

class PanelScreenshotTest : public PanelFixture {
 protected:
  void SetUp() override {
    // The peer must exist before the fixture starts the application.
    peer();
    useFolder("panel-shot");
    std::string config = folder_ + "/qor30kzq.conf";
    // All features, so the table offers its full set of tools.
    std::ofstream(config) << "features = all\n";
    setenv("KZ_ENGINE_CONFIG", config.c_str(), 1);
    start();
    // Leaves the layout steps out when start() failed, since frame_ would be unusable.
    if (HasFatalFailure()) return;
    // A fixed frame size gives the picture and the item layout known dimensions, and processing
    // events lets the Qt widgets follow the move.
    frame_->MoveWindow(0, 0, 760, 520);
    peer().processEvents();
  }
  void TearDown() override {
    // Events are processed while stopping so the Qt side can handle the closing windows.
    stop([] { peer().processEvents(); });
    unsetenv("KZ_ENGINE_CONFIG");
    std::filesystem::remove_all(folder_);
  }

  QListWidget* drawnList() const {
    // Finds the Qt widget behind the core list's window handle; null when that widget is not a
    // QListWidget.
    return qobject_cast<QListWidget*>(peer().widgetFor(view_->toolList()->m_hWnd));
  }

};

TEST_F(PanelScreenshotTest, ThePanelWithAllToolsIsDrawnAndSaved) {
  QListWidget* list = drawnList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 21);
  CListCtrl* core = view_->toolList();
  for (int i = 0; i < list->count(); ++i) {
    // The drawn list must mirror the core list item by item, in the same sorted order.
    EXPECT_EQ(list->item(i)->text().toStdString(), core->GetItemText(i));
    EXPECT_FALSE(list->item(i)->icon().isNull()) << core->GetItemText(i);
  }
  auto* window = qobject_cast<QMainWindow*>(peer().widgetFor(frame_->m_hWnd));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle().toStdString(), ResourceString(AFX_IDS_APP_TITLE));
  QList<QAction*> popups = window->menuBar()->actions();
  ASSERT_GE(popups.size(), 2);
  // Popup 1 of the menu bar is the tool menu that RebuildPanel fills.
  ASSERT_NE(popups[1]->menu(), nullptr);
  EXPECT_EQ(popups[1]->menu()->actions().size(), 21);

  // SCREENSHOT_DIR comes from the build; it is created if it does not exist yet.
  std::filesystem::create_directories(SCREENSHOT_DIR);
  std::string file = std::string(SCREENSHOT_DIR) + "/qorcntrl_panel.png";
  QImage shot = window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(QString::fromStdString(file)));
  // A saved file of 1000 bytes or less fails the test.
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
  std::printf("screenshot: %s\n", file.c_str());
}

TEST_F(PanelScreenshotTest, ADoubleClickInTheDrawnListOpensTheToolsEngineDialog) {
  QListWidget* list = drawnList();
  ASSERT_NE(list, nullptr);
  CListCtrl* core = view_->toolList();
  int row = -1;
  // Looks the tool up by its item data, because sorting by caption decides its row.
  for (int i = 0; i < core->GetItemCount(); ++i)
    if (core->GetItemData(i) == 1778) row = i;
  ASSERT_GE(row, 0);
  DialogScript script;
  // Dialog 0 of the script is answered with OK.
  script.answer(0, [](CDialog& d) { user::click(d, IDOK); });
  list->setCurrentRow(row);  // the user's selection reaches the core list
  EXPECT_EQ(core->GetNextSelected(), row);
  // The signal is emitted directly, as a real double click on the item would emit it.
  emit list->itemDoubleClicked(list->item(row));
  peer().processEvents();
  ASSERT_EQ(script.log().size(), 1u);
  EXPECT_EQ(script.log()[0].kind, DialogLogEntry::Dialog);
  EXPECT_EQ(script.log()[0].templateId, print::engine::kDlgTool);
}

TEST_F(PanelScreenshotTest, ADoubleClickOnEmptySpaceOfTheDrawnListRunsTheSelectedTool) {
  QListWidget* list = drawnList();
  ASSERT_NE(list, nullptr);
  QWidget* port = list->viewport();
  QPoint empty(-1, -1);
  // Scans from the bottom-right corner in steps of 8 pixels. The break leaves only the x loop, and
  // the y loop then stops because empty.x() is no longer negative.
  for (int y = port->height() - 2; y > 0 && empty.x() < 0; y -= 8)
    for (int x = port->width() - 2; x > 0; x -= 8)
      if (!list->itemAt(QPoint(x, y))) {
        empty = QPoint(x, y);
        break;
      }
  ASSERT_GE(empty.x(), 0) << "no empty space in the list";
  DialogScript script;
  script.answer(0, [](CDialog& d) { user::click(d, IDCANCEL); });
  list->setCurrentRow(3);
  auto mouse = [&](QEvent::Type type) {
    QMouseEvent e(type, QPointF(empty), QPointF(port->mapToGlobal(empty)), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(port, &e);
  };
  mouse(QEvent::MouseButtonPress);
  mouse(QEvent::MouseButtonRelease);
  // Press, release, double click and release, in the order a real double click delivers them.
  mouse(QEvent::MouseButtonDblClick);
  mouse(QEvent::MouseButtonRelease);
  peer().processEvents();
  // The press on empty space must leave row 3 selected in the core list, so the double click still
  // runs that tool.
  EXPECT_EQ(view_->toolList()->GetNextSelected(), 3) << "the press on empty space kept the selection";
  ASSERT_EQ(script.log().size(), 1u);
  EXPECT_EQ(script.log()[0].templateId, print::engine::kDlgTool);
}

// Strg+click on the selected tool takes its selection away, though the focus stays on it: the list
// tells the core that nothing is selected, and Space, Enter and a double click run nothing.
TEST_F(PanelScreenshotTest, AfterAStrgClickDeselectionNothingRuns) {
  QListWidget* list = drawnList();
  ASSERT_NE(list, nullptr);
  QWidget* port = list->viewport();
  // The centre of item 4, so both clicks hit the same item.
  QPoint onItem = list->visualItemRect(list->item(4)).center();
  auto click = [&](Qt::KeyboardModifiers keys) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, QPointF(onItem), QPointF(port->mapToGlobal(onItem)), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, keys);
      QApplication::sendEvent(port, &e);
    }
    peer().processEvents();
  };
  click(Qt::NoModifier);
  ASSERT_EQ(view_->toolList()->GetNextSelected(), 4);
  click(Qt::ControlModifier);
  ASSERT_TRUE(list->selectedItems().isEmpty());
  // The focus row stays 4 while the selection is gone; the core list reports -1 for no selection.
  EXPECT_EQ(list->currentRow(), 4);
  EXPECT_EQ(view_->toolList()->GetNextSelected(), -1);
  DialogScript script;
  script.answer(0, [](CDialog& d) { user::click(d, IDCANCEL); });
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(list, &space);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(list, &enter);
  emit list->itemDoubleClicked(list->item(4));
  peer().processEvents();
  // None of Space, Enter or the double click may open a dialog while nothing is selected.
  EXPECT_TRUE(script.log().empty());
}

TEST_F(PanelScreenshotTest, EnterInTheDrawnListOpensTheSelectedToolsEngineDialog) {
  QListWidget* list = drawnList();
  ASSERT_NE(list, nullptr);
  DialogScript script;
  script.answer(0, [](CDialog& d) { user::click(d, IDCANCEL); });
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // With no current row, Enter must not open a dialog.
  QApplication::sendEvent(list, &enter);  // nothing selected: nothing runs
  peer().processEvents();
  EXPECT_TRUE(script.log().empty());
  list->setCurrentRow(2);
  QApplication::sendEvent(list, &enter);
  peer().processEvents();
  ASSERT_EQ(script.log().size(), 1u);
  EXPECT_EQ(script.log()[0].templateId, print::engine::kDlgTool);
}

TEST_F(PanelScreenshotTest, SpaceOnTool1001RebuildsTheDrawnListAndMenuFromTheNewConfiguration) {
  QListWidget* list = drawnList();
  ASSERT_NE(list, nullptr);
  CListCtrl* core = view_->toolList();
  int row = -1;
  for (int i = 0; i < core->GetItemCount(); ++i)
    if (core->GetItemData(i) == 1001) row = i;
  ASSERT_GE(row, 0);
  // Features 14, 17 and 40 match table rows 1001, 1037 and 1857, so the rebuild leaves three
  // tools.
  std::ofstream(std::getenv("KZ_ENGINE_CONFIG")) << "features = 14,17,40\n";
  DialogScript script;
  // OK makes dialog 1001 report true, which starts the rebuild.
  script.answer(0, [](CDialog& d) { user::click(d, IDOK); });
  list->setCurrentRow(row);
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(list, &space);
  peer().processEvents();
  ASSERT_EQ(script.log().size(), 1u);
  ASSERT_EQ(core->GetItemCount(), 3);
  ASSERT_EQ(list->count(), 3);
  // The drawn list must follow the rebuilt core list item by item.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->item(i)->text().toStdString(), core->GetItemText(i));
  auto* window = qobject_cast<QMainWindow*>(peer().widgetFor(frame_->m_hWnd));
  ASSERT_NE(window, nullptr);
  ASSERT_GE(window->menuBar()->actions().size(), 2);
  QMenu* tools = window->menuBar()->actions()[1]->menu();
  ASSERT_NE(tools, nullptr);
  ASSERT_EQ(tools->actions().size(), 3);
  // The rebuilt tool menu uses the same caption order as the list.
  EXPECT_EQ(tools->actions()[0]->text().toStdString(), core->GetItemText(0));
}

}  // namespace
}  // namespace print::panel
