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
#include "print/panel/test_support.h"
#include "platform/windows/test_app.h"

namespace print::panel {
namespace {

class PanelRealTest : public PanelFixture {
 protected:
  void SetUp() override {
    useFolder("panel-real");
    config_ = folder_ + "/qor30kzq.conf";
    setenv("KZ_ENGINE_CONFIG", config_.c_str(), 1);
    writeConfig("all");
  }
  void TearDown() override {
    PanelFixture::TearDown();
    unsetenv("KZ_ENGINE_CONFIG");
  }
  void writeConfig(const std::string& features) {
    std::ofstream(config_) << "features = " << features << "\n";
  }
  std::vector<std::string> captions() const {
    std::vector<std::string> out;
    for (int i = 0; i < list_->GetItemCount(); ++i) out.push_back(list_->GetItemText(i));
    return out;
  }

  std::string config_;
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
