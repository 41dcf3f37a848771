// The control panel's application in a test, one fixture for the panel's three test programs:
// a folder of the test's own as the profile's home (XDG_CONFIG_HOME), the program started as its
// main() starts it, and shut down at the end as it ends (main window destroyed, ExitInstance, the
// resource library freed).
//
//   class PanelRealTest : public PanelFixture {
//     void SetUp() override { useFolder("panel-real"); ... }
//   };
//   TEST_F(PanelRealTest, ...) { start(); EXPECT_EQ(list_->GetItemCount(), 21); }
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/test_app.h"
#include "print/panel/mainfrm.h"
#include "print/panel/mainview.h"
#include "print/panel/qorcntrl.h"

namespace print::panel {

class PanelFixture : public ::testing::Test {
 protected:
  // A fresh folder, named after `tag`, becomes the profile's home.
  void useFolder(const std::string& tag) {
    folder_ = platform::windows::testing::TempFolder(tag);
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  }

  // Starts the panel with `args` as its command line; frame, view and tool list exist afterwards.
  void start(std::vector<std::string> args = {}) {
    app_ = std::make_unique<CQorCntrlApp>();
    app_->m_argv = std::move(args);
    ASSERT_TRUE(app_->InitInstance());
    frame_ = dynamic_cast<CMainFrame*>(app_->m_pMainWnd);
    ASSERT_NE(frame_, nullptr);
    view_ = dynamic_cast<CMainView*>(frame_->GetActiveView());
    ASSERT_NE(view_, nullptr);
    list_ = view_->toolList();
    ASSERT_NE(list_, nullptr);
  }

  // Shuts a started panel down as the program does; `afterClose` runs once its main window is
  // destroyed (a toolkit lets its events through there).
  void stop(const std::function<void()>& afterClose = {}) {
    if (!app_) return;
    if (CWnd* main = app_->m_pMainWnd) main->DestroyWindow();
    if (afterClose) afterClose();
    FlushDeferredDeletes();
    app_->ExitInstance();
    if (app_->m_hResourceLibrary) FreeResourceLibrary(app_->m_hResourceLibrary);
    AfxSetResourceHandle(0);
    app_.reset();
  }

  void TearDown() override {
    stop();
    std::filesystem::remove_all(folder_);
  }

  std::string folder_;
  std::unique_ptr<CQorCntrlApp> app_;
  CMainFrame* frame_ = nullptr;
  CMainView* view_ = nullptr;
  CListCtrl* list_ = nullptr;
};

}  // namespace print::panel
