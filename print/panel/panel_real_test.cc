// The control panel against the real engine stand-in and its resource library: the tools that the
// engine's configuration offers, in caption order, each opening the engine's dialog; tool 1001
// reads the configuration again and the panel follows it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "print/panel/mainfrm.h"
#include "print/panel/mainview.h"
#include "print/panel/qorcntrl.h"
#include "platform/windows/test_app.h"

namespace print::panel {
namespace {

using platform::windows::testing::TempFolder;

class PanelRealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TempFolder("panel-real");
    config_ = folder_ + "/qor30kzq.conf";
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    setenv("KZ_ENGINE_CONFIG", config_.c_str(), 1);
    writeConfig("all");
  }
  void TearDown() override {
    if (app_) {
      if (CWnd* main = app_->m_pMainWnd) main->DestroyWindow();
      FlushDeferredDeletes();
      app_->ExitInstance();
      if (app_->m_hResourceLibrary) FreeResourceLibrary(app_->m_hResourceLibrary);
      AfxSetResourceHandle(0);
    }
    unsetenv("KZ_ENGINE_CONFIG");
    std::filesystem::remove_all(folder_);
  }
  void writeConfig(const std::string& features) {
    std::ofstream(config_) << "features = " << features << "\n";
  }
  void start() {
    app_ = std::make_unique<CQorCntrlApp>();
    ASSERT_TRUE(app_->InitInstance());
    frame_ = dynamic_cast<CMainFrame*>(app_->m_pMainWnd);
    ASSERT_NE(frame_, nullptr);
    view_ = dynamic_cast<CMainView*>(frame_->GetActiveView());
    ASSERT_NE(view_, nullptr);
    list_ = view_->toolList();
    ASSERT_NE(list_, nullptr);
  }
  std::vector<std::string> captions() const {
    std::vector<std::string> out;
    for (int i = 0; i < list_->GetItemCount(); ++i) out.push_back(list_->GetItemText(i));
    return out;
  }

  std::string folder_;
  std::string config_;
  std::unique_ptr<CQorCntrlApp> app_;
  CMainFrame* frame_ = nullptr;
  CMainView* view_ = nullptr;
  CListCtrl* list_ = nullptr;
};

TEST_F(PanelRealTest, TheEngineOffersAllTwentyOneToolsWithTheirIconsInCaptionOrder) {
  start();
  ASSERT_EQ(list_->GetItemCount(), 21);
  std::vector<std::string> c = captions();
  for (std::size_t i = 1; i < c.size(); ++i) EXPECT_LT(CompareCaptions(c[i - 1], c[i]), 0) << c[i];
  EXPECT_EQ(view_->imageList().GetImageCount(), 21);
  for (int i = 0; i < 21; ++i) {
    EXPECT_GE(list_->items()[i].image, 0) << c[i];
    EXPECT_EQ(frame_->GetMenu()->GetSubMenu(1)->GetMenuString(i, MF_BYPOSITION), c[i]);
  }
  EXPECT_EQ(frame_->GetWindowText(), ResourceString(AFX_IDS_APP_TITLE));
}

TEST_F(PanelRealTest, AToolOpensTheEnginesDialogAndTool1001FollowsTheNewConfiguration) {
  start();
  DialogScript script;
  int zoom = -1;
  for (int i = 0; i < list_->GetItemCount(); ++i)
    if (list_->GetItemData(i) == 1002) zoom = i;
  ASSERT_GE(zoom, 0);
  script.answer(0, [](CDialog& d) { user::click(d, IDCANCEL); });
  user::selectListItem(list_, zoom);
  user::keyDownList(list_, VK_SPACE);
  ASSERT_EQ(script.log().size(), 1u);
  EXPECT_EQ(script.log()[0].kind, DialogLogEntry::Dialog);
  EXPECT_EQ(script.log()[0].caption, "Druckerzuordnung");

  // Tool 1001 reads the configuration again: only features 14 and 40 are left.
  writeConfig("14,40");
  script.answer(0, [](CDialog& d) { user::click(d, IDOK); });
  user::chooseMenuCommand(*frame_, 1001);
  EXPECT_EQ(list_->GetItemCount(), 2);
  EXPECT_EQ(frame_->GetMenu()->GetSubMenu(1)->GetMenuItemCount(), 2);
  EXPECT_TRUE(script.problems().empty());
}

}  // namespace
}  // namespace print::panel
