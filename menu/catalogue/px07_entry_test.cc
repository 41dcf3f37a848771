// PX07 called by name as the shell calls it, with its failed-open box in the shell's screenset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "menu/catalogue/test_support.h"
#include "menu/catalogue/updater.h"
#include "menu/screen/screen_routines.h"
#include "platform/files/extfh.h"
#include "platform/files/fault_hooks.h"
#include "platform/runtime/call.h"
#include "platform/screen/dsgrun.h"

namespace menu::catalogue {
namespace {

namespace files = platform::files;
using CA = records::CommonAreaTarmikLayout;

// Sets up the shell's side of a call of PX07 by name. The screen runtime is reset and registered
// with the shell data layout, PX07 is registered, and a key script answering ENTER lets a shown
// box close. What the screen does is written to a transcript file.
class Px07Entry : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::screen::testing::reset();
    platform::screen::registerDsgrun(records::kShellDataLayout);
    registerPx07();
    keys_ = fx.dir / "keys.txt";
    transcript_ = fx.dir / "transcript.txt";
    std::ofstream(keys_) << "ENTER\n";
    ::setenv("TARMIK_SCREEN_SCRIPT", keys_.c_str(), 1);
    ::setenv("TARMIK_SCREEN_TRANSCRIPT", transcript_.c_str(), 1);
  }
  void TearDown() override {
    // Failures injected with failNth would outlive the test unless cleared here.
    files::testing::clearFailures();
    platform::screen::testing::reset();
    ::unsetenv("TARMIK_SCREEN_SCRIPT");
    ::unsetenv("TARMIK_SCREEN_TRANSCRIPT");
  }

  // The shell's side: screenset started, its control block and window values in CommonArea.
  void startShellScreen(records::TarmikCommonArea& common) {
    shell_ = std::make_unique<ScreenRoutines>(records::Bytes(common), records::kTarmikLayouts, rc_);
    shell_->InitDialogControl();
    shell_->InitDialogData();
    shell_->StartScreenset();
    shell_->RunProcedure();
    // MenuUpdate::run starts from DialogControlCopy, so the shell's control block must be there
    // before PX07 is called.
    std::copy(shell_->control().begin(), shell_->control().end(),
              common.bytes.begin() + CA::DialogControlCopy.offset);
  }
  std::string transcript() const {
    std::ifstream in(transcript_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  testing::UpdaterFixture fx;
  std::filesystem::path keys_, transcript_;
  std::unique_ptr<ScreenRoutines> shell_;
  std::int32_t rc_ = 0;
};

TEST_F(Px07Entry, FailedOpenShowsTheBoxInTheShellsScreenset) {
  auto common = fx.commonArea({.type = "tarmik"});
  startShellScreen(common);
  // The second I-O open fails as locked. The updater opens FX00, FX01 and FX02 in that order, so
  // the box names FX01, and the header is never stamped.
  files::testing::failNth(files::FH_OPEN_I_O, 2, records::kStatusFileLocked);
  auto r = platform::runtime::callProgram("PX07", {common.data()});
  ASSERT_TRUE(r.found);
  shell_->QuitScreenset();
  std::string t = transcript();
  EXPECT_NE(t.find("=== BOX-FEHLER-OK"), std::string::npos) << t;
  EXPECT_NE(t.find("Datei zur Zeit gesperrt - Programmabbruch"), std::string::npos) << t;
  EXPECT_NE(t.find("FX01"), std::string::npos) << t;
  EXPECT_NE(t.find("OPEN"), std::string::npos) << t;
  EXPECT_TRUE(fx.menuEntries().empty());
  // run blanks CallWorkArea and startUpdate sets CurrentProgram even when an open fails.
  EXPECT_EQ(records::trimmedText(common, CA::CallWorkArea), "");
  EXPECT_EQ(records::trimmedText(common, CA::CurrentProgram), "PX07");
}

TEST_F(Px07Entry, RunWithoutFailureShowsNothingAndFillsTheMenu) {
  fx.addUser(1, "ANNA", 'N');
  auto common = fx.commonArea({.type = "TARMIK", .memberSwitch = 'N'});
  startShellScreen(common);
  auto r = platform::runtime::callProgram("PX07", {common.data()});
  ASSERT_TRUE(r.found);
  shell_->QuitScreenset();
  EXPECT_EQ(transcript().find("BOX-"), std::string::npos);
  EXPECT_EQ(fx.menuEntries().size(), 176u);
  // rightsOf maps by program, so 106 counts ANNA's distinct rights programs, fewer than the 176
  // entries.
  EXPECT_EQ(fx.rightsOf("ANNA").size(), 106u);
  // The header stamp is the leading part of the version text placed in CommonArea.
  EXPECT_EQ(fx.header(), "034 - ");
}

}  // namespace
}  // namespace menu::catalogue
