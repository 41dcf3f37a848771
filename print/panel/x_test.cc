// qorcntrl with the real print engine on an X server of the test's own (Xvfb with the fluxbox
// window manager), used as a user uses it: clicks and keys go through the X server (xdotool), and
// what the user sees is what the test looks at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/windows/qt/own_x_server.h"
#include "platform/windows/qt/qt_peer.h"
#include "print/panel/test_support.h"

namespace print::panel {
namespace {

namespace x = platform::windows::qt;

x::QtPeer& peer() {
  static int argc = 1;
  static char name[] = "qorcntrl";
  static char* argv[] = {name, nullptr};
  static x::QtPeer* p = new x::QtPeer(argc, argv);  // lives to the end of the program
  return *p;
}

bool waitFor(const std::function<bool()>& done, int ms = 5000) { return peer().processEventsUntil(done, ms); }
void pause(int ms) { peer().processEventsUntil([] { return false; }, ms); }

class PanelOnX : public PanelFixture {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_OWN_X_SERVER();
    peer();
    useFolder("panel-x");
    std::string config = folder_ + "/qor30kzq.conf";
    std::ofstream(config) << "features = all\n";
    setenv("KZ_ENGINE_CONFIG", config.c_str(), 1);
    start();
    if (HasFatalFailure()) return;
    window_ = qobject_cast<QMainWindow*>(peer().widgetFor(frame_->m_hWnd));
    drawn_ = qobject_cast<QListWidget*>(peer().widgetFor(list_->m_hWnd));
    ASSERT_TRUE(window_ && drawn_);
    ASSERT_TRUE(waitFor([&] { return window_->isVisible() && drawn_->count() == 21; }));
    ASSERT_TRUE(x::XDoTool({"windowactivate", std::to_string(window_->winId())}));
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window_; })) << "the window did not get the focus";
    // Any dialog that comes up is noted and closed again, so that a wrong one fails the test
    // rather than holding it.
    watch_ = new QTimer;
    QObject::connect(watch_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      dialogs_.push_back(modal->windowTitle().toStdString());
      QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    });
    watch_->start(50);
  }
  void TearDown() override {
    delete watch_;
    if (x::OwnXServerMissing().empty()) stop([] { peer().processEvents(); });
    unsetenv("KZ_ENGINE_CONFIG");
    PanelFixture::TearDown();
  }

  QListWidgetItem* item(const std::string& caption) {
    for (int i = 0; i < drawn_->count(); ++i)
      if (drawn_->item(i)->text().toStdString() == caption) return drawn_->item(i);
    return nullptr;
  }
  // Runs `input` through the X server, then lets half a second of events through (a dialog comes
  // up within some milliseconds).
  void act(const std::vector<std::string>& input) {
    ASSERT_TRUE(x::XDoTool(input));
    pause(500);
  }

  QMainWindow* window_ = nullptr;
  QListWidget* drawn_ = nullptr;  // the tool list as drawn
  QTimer* watch_ = nullptr;
  std::vector<std::string> dialogs_;  // the titles of the dialogs that came up
};

// "Etiketten" clicked, then Strg+click on it takes its selection away: Space, Enter and a double
// click on empty space of the list run nothing. Selected again, Space opens its dialog.
TEST_F(PanelOnX, NothingRunsAfterAStrgClickDeselection) {
  QListWidgetItem* labels = item("Etiketten");
  ASSERT_NE(labels, nullptr);
  QPoint middle = drawn_->visualItemRect(labels).center();
  QWidget* port = drawn_->viewport();
  act(x::MouseAt(port, middle, {"click", "1"}));
  ASSERT_EQ(drawn_->selectedItems().size(), 1);
  act(x::MouseAt(port, middle, {"keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
  ASSERT_TRUE(drawn_->selectedItems().isEmpty()) << "Strg+click left the selection";
  EXPECT_EQ(drawn_->currentItem(), labels) << "the focus stays on the item";
  EXPECT_EQ(list_->GetNextSelected(), -1);

  act({"key", "space"});
  act({"key", "Return"});
  QPoint empty(port->width() - 4, port->height() - 4);
  ASSERT_EQ(drawn_->itemAt(empty), nullptr);
  act(x::MouseAt(port, empty, {"click", "--repeat", "2", "1"}));
  EXPECT_TRUE(dialogs_.empty()) << "a dialog came up: " << dialogs_.front();

  act(x::MouseAt(port, middle, {"click", "1"}));
  act({"key", "space"});
  EXPECT_EQ(dialogs_, std::vector<std::string>{"Etiketten"});
}

}  // namespace
}  // namespace print::panel

int main(int argc, char** argv) { return platform::windows::qt::RunTestsOnOwnXServer(argc, argv); }
