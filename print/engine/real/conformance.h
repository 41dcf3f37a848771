// Answers that the engine and the scripted fake engine must give alike: those the print programs
// rely on without scripting them (names, block sizes, list ends, "not there" answers). Included by
// one test linked with the engine and one linked with the fake.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "platform/windows/afx.h"
#include "print/engine/kz.h"
#include "print/engine/preview_ids.h"
#include "print/engine/preview_records.h"

namespace print::engine::conformance {

namespace w = platform::windows;

inline void checkEntryAnswers() {
  const char* lib = KZResourceLibraryName(0, 0);
  ASSERT_NE(lib, nullptr);
  EXPECT_GT(std::strlen(lib), 0u);

  std::uint8_t block[PreviewOptions::kSize];
  std::memset(block, 0xEE, sizeof block);
  KZGetPreviewOptions(0, 0, 1, 5, block, 0, 0, 0);
  EXPECT_EQ(readU16(block), PreviewOptions::kSize);

  char name[kPrinterNameBufferSize], second[kPrinterNameBufferSize];
  std::uint32_t flag = 0;
  KzArg position = 0;
  int listed = 0;
  while ((position = KZEnumPrinters(position, name, second, &flag, 0, 0)) != 0) {
    EXPECT_LT(std::strlen(name), static_cast<std::size_t>(kPrinterNameBufferSize));
    ASSERT_LT(++listed, 1000);
  }

  std::uint32_t value = 0x5A5A5A5A;
  EXPECT_FALSE(kzTrue(KZGetSetting(77, 77, 77, &value, 4, 0, 0)));
  EXPECT_EQ(value, 0x5A5A5A5Au);

  PreviewOptions options;
  for (KzArg id : {1682u, 1683u, 1684u, 1542u}) EXPECT_FALSE(kzTrue(KZCommandDisabled(0, 0, id, options.data(), 0))) << id;

  // A window without a preview has no preview handle and no view mode.
  w::CWnd plain;
  plain.CreateEx(nullptr, "ohne Vorschau", 0, w::RECT{0, 0, 10, 10}, nullptr, 0);
  EXPECT_EQ(PreviewDlgHook(plain.m_hWnd, kMsgPreviewReady, 0, 0), 0);
  EXPECT_EQ(KZViewMode(plain.m_hWnd, 0, 5, 1, 0, 0), 0u);

  // The preview control's class exists while registered; it answers the current printer with a
  // terminated text that fits the host's buffer.
  RegisterPreviewWindow();
  EXPECT_TRUE(w::IsWindowClassRegistered(kPreviewControlClass));
  w::CWnd control;
  control.CreateEx(kPreviewControlClass, "", w::WS_CHILD, w::RECT{0, 0, 10, 10}, &plain, kPreviewControlId);
  char printer[kCurrentPrinterBufferSize];
  std::memset(printer, 'x', sizeof printer);
  printer[0] = '\0';
  control.SendMessage(kCtlCurrentPrinter, reinterpret_cast<w::WPARAM>(printer), 0);
  EXPECT_NE(std::memchr(printer, '\0', sizeof printer), nullptr);
  control.DestroyWindow();
  plain.DestroyWindow();
  UnRegisterPreviewWindow();
}

}  // namespace print::engine::conformance
