// The scripted fake engine: every call logged with its arguments, answers from the script.
#include "print/engine/fake/fake_engine.h"

#include <gtest/gtest.h>

#include "platform/windows/afx.h"
#include "print/engine/kz.h"
#include "print/engine/preview_ids.h"

namespace print::engine {
namespace {

using namespace platform::windows;

// SetUp gives each test a fresh engine, so no script, log or control message carries over.
class FakeEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
};

TEST_F(FakeEngineTest, LogsEveryCallWithItsArguments) {
  KZSetCommandLine("/tmp/a.kzf", 0, 0);
  char path[256] = "";
  // The params block is passed as a pointer, so it logs as &, just like the writable path buffer.
  JobDialogParams params(5, ".kzf");
  KZSaveJobDialog("Vorschau", "Speichern", path, 0, params.data());
  KZSetZoom(7, 0, 75, 0, 0);
  // The whole log, in call order, with const texts quoted by their content.
  EXPECT_EQ(fake::engine().lines(),
            (std::vector<std::string>{"KZSetCommandLine(\"/tmp/a.kzf\", 0, 0)",
                                      "KZSaveJobDialog(\"Vorschau\", \"Speichern\", &, 0, &)",
                                      "KZSetZoom(7, 0, 75, 0, 0)"}));
  EXPECT_EQ(fake::engine().calls("KZSetZoom").size(), 1u);
}

TEST_F(FakeEngineTest, AnswersFromTheScript) {
  auto& e = fake::engine();
  // Unscripted, the entry answers 0.
  EXPECT_EQ(KZCommandDisabled(1, 2, kCmdOpenJob, nullptr, 0), 0u);  // unscripted: 0
  e.script("KZCommandDisabled", 1);
  EXPECT_EQ(KZCommandDisabled(1, 2, kCmdOpenJob, nullptr, 0), 1u);
  // Each call takes one queued value; the third call finds the queue empty and, with no fixed
  // result, gets 0.
  e.queue("KZFeatureAvailable", {0x10000, 1});
  EXPECT_FALSE(kzTrue(KZFeatureAvailable(0, 6, 0, 5, 0x2403, 0, 0)));
  EXPECT_TRUE(kzTrue(KZFeatureAvailable(0, 7, 0, 5, 0x2403, 0, 0)));
  EXPECT_EQ(KZFeatureAvailable(0, 8, 0, 5, 0x2403, 0, 0), 0u);
  // The handler writes the path through argument 2, and its return value becomes the entry's
  // answer.
  e.on("KZOpenJobDialog", [](fake::Call& c) {
    c.setText(2, "/tmp/chosen.kzf");
    return 1u;
  });
  char path[256] = "";
  EXPECT_EQ(KZOpenJobDialog("", "Auftrag", path, 0, nullptr), 1u);
  EXPECT_STREQ(path, "/tmp/chosen.kzf");
  // Arguments 1 and 2 are the two uint32 out-parameters.
  e.on("KZGetWindowStates", [](fake::Call& c) {
    c.setU32(1, 2);
    c.setU32(2, 1);
    return 0u;
  });
  std::uint32_t mainState = 0, childState = 0;
  KZGetWindowStates(9, &mainState, &childState, 0, 0);
  EXPECT_EQ(mainState, 2u);
  EXPECT_EQ(childState, 1u);
}

TEST_F(FakeEngineTest, DefaultsForOptionsPrintersAndTheResourceLibrary) {
  auto& e = fake::engine();
  e.resourceLibrary() = "/opt/kz/kzres.krc";
  EXPECT_STREQ(KZResourceLibraryName(0, 0), "/opt/kz/kzres.krc");
  // The whole options block is copied into the caller's block and overwrites the 0xEE fill.
  e.previewOptions().setOption(66, 1);
  PreviewOptions got;
  got.bytes().fill(0xEE);
  KZGetPreviewOptions(0, 0, 1, 5, got.data(), 0, 0, 0);
  EXPECT_EQ(got.size(), 200);
  EXPECT_EQ(got.option(66), 1u);
  e.printers() = {{"Laser", false}, {"Fax", true}};
  char name[200], second[200];
  std::uint32_t flag = 0;
  std::vector<std::string> listed;
  // The loop ends when the answer is 0, after the last printer; a flagged printer gets a star.
  for (std::uint32_t pos = KZEnumPrinters(0, name, second, &flag, 0, 0); pos != 0;
       pos = KZEnumPrinters(pos, name, second, &flag, 0, 0))
    listed.push_back(std::string(name) + (flag ? "*" : ""));
  EXPECT_EQ(listed, (std::vector<std::string>{"Laser", "Fax*"}));
}

TEST_F(FakeEngineTest, HookCallsShowTheirTextsAndThePreviewControlAnswers) {
  // Texts in hook parameters log by content, while the last call's lParam stays a number because
  // its command is not a print command.
  PreviewDlgHook(0x10001, kHookSaveJob, 0, reinterpret_cast<LPARAM>("/tmp/x.kzf"));
  PreviewDlgHook(0x10001, kHookPrintRange, reinterpret_cast<WPARAM>("2-4"), reinterpret_cast<LPARAM>("Fax"));
  PreviewDlgHook(0x10001, WM_COMMAND, kCmdPrintCurrent, reinterpret_cast<LPARAM>("Laser"));
  PreviewDlgHook(0x10001, WM_COMMAND, kCmdGotoPage, 6);
  EXPECT_EQ(fake::engine().lines(),
            (std::vector<std::string>{"PreviewDlgHook(65537, 1042, 0, \"/tmp/x.kzf\")",
                                      "PreviewDlgHook(65537, 1051, \"2-4\", \"Fax\")",
                                      "PreviewDlgHook(65537, 273, 1116, \"Laser\")",
                                      "PreviewDlgHook(65537, 273, 1177, 6)"}));

  // Unscripted, this entry registers the control class by default.
  RegisterPreviewWindow();
  ASSERT_TRUE(IsWindowClassRegistered(kPreviewControlClass));
  CWnd control;
  ASSERT_TRUE(control.CreateEx(kPreviewControlClass, "", WS_CHILD, RECT{}, nullptr, kPreviewControlId));
  fake::engine().controlPrinter() = "Laser";
  char buffer[kCurrentPrinterBufferSize] = "";
  // wParam carries the buffer that the control's procedure fills.
  control.SendMessage(kCtlCurrentPrinter, reinterpret_cast<WPARAM>(buffer), 0);
  EXPECT_STREQ(buffer, "Laser");
  // This message is at or above WM_USER, so it is logged as hwnd, msg, wParam and lParam.
  control.SendMessage(kCtlTabSelected, 2, 0);
  EXPECT_EQ(fake::engine().controlMessages().back(), std::to_string(control.m_hWnd) + " 1052 2 0");
  control.DestroyWindow();
  UnRegisterPreviewWindow();
  EXPECT_FALSE(IsWindowClassRegistered(kPreviewControlClass));
}

}  // namespace
}  // namespace print::engine
