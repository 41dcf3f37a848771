// Test fixture of the preview host: the engine's resource library (the real kzres.krc with stand-in
// images) in a temporary folder, the scripted fake engine, a private profile folder, and a
// CPrevApp started and stopped as the class library would.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include <memory>
#include <string>
#include <vector>

#include "platform/windows/afx.h"
#include "print/engine/fake/fake_engine.h"
#include "print/engine/preview_records.h"
#include "print/preview/mainfrm.h"
#include "print/preview/prevfram.h"
#include "print/preview/prevview.h"
#include "print/preview/qorctl2.h"

namespace print::preview::testing {

namespace fake = print::engine::fake;

// The resource library, written once per test program; returns its absolute path.
const std::string& ResourceLibrary();
std::string TempFolder(const std::string& tag);

// Sends a PreviewCopyData record (as bytes) to `w` with WM_COPYDATA; returns the answer.
LRESULT SendRecord(HWND w, std::string& bytes);
LRESULT SendRecord(CWnd* w, print::engine::PreviewCopyDataBuilder& b);

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // InitInstance with these arguments (after the program name).
  BOOL start(std::vector<std::string> args = {});
  // Ends the run as the message loop would after the main window is gone; returns the exit code.
  int stop();

  CMainFrame* main() const { return app_->m_pMainFrame; }
  // Opens a preview window as the engine does (code 7) and returns its frame and view.
  CPrevFram* openPreview(const std::string& title = "Liste");
  CPrevView* viewOf(CPrevFram* frame) const;
  CPrevFram* activeFrame() const;
  std::vector<std::string> names() const { return fake::engine().names(); }
  // Runs the update handlers of `id` through `target` as a menu would; returns enabled, checked.
  std::pair<bool, int> menuState(CCmdTarget* target, UINT id);
  bool closeEnabled(CWnd* w) const { return w->systemCommandEnabled(SC_CLOSE); }

  std::unique_ptr<CPrevApp> app_;
  std::string config_;
  bool running_ = false;
};

}  // namespace print::preview::testing
