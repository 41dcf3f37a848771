// Message numbers between the preview host's windows and the print engine.
//
// The host's own windows:
//   kMsgViewWindow   view -> its frame at creation      wParam 0, lParam the view's handle
//   kMsgViewZoom     view -> its frame on a new zoom     wParam 0, lParam the percent
//   WM_COMMAND kCmdZoomChosen  frame -> view             wParam 5598, lParam the percent (low word)
// The engine to the preview view (WM_COMMAND with exactly this wParam, high word 0):
//   kCmdPageReport   lParam: low word current page, high word page count (0: neither)
//   kCmdZoomReport   lParam: percent in the low word, 0 standing for 100
//   kMsgPreviewReady (no parameters): the view asks the hook for its preview handle
// The hook (PreviewDlgHook) receives WM_SIZE, WM_INITDIALOG, WM_COMMAND (commands, page 1177,
// print 1116/1117 with the printer text's address), kHookSaveJob (lParam the path's address),
// kMsgPreviewReady (result: the preview handle) and kHookPrintRange (wParam the page-range text's
// address, lParam the printer text's address).
// The view to the preview control (dialog item kPreviewControlId):
//   kCtlTabSelected  wParam the tab's number;  kCtlTabInserted;  kCtlCurrentPrinter wParam the
//   address of a 252-byte buffer the control fills with the printer's name.
#pragma once

#include "platform/windows/types.h"

namespace print::engine {

using platform::windows::UINT;
using platform::windows::WM_USER;

constexpr UINT kMsgViewWindow = WM_USER + 1;      // 0x401
constexpr UINT kMsgViewZoom = WM_USER + 2;        // 0x402
constexpr UINT kHookSaveJob = WM_USER + 18;       // 0x412
constexpr UINT kMsgPreviewReady = WM_USER + 22;   // 0x416
constexpr UINT kHookPrintRange = WM_USER + 27;    // 0x41B
constexpr UINT kCtlTabSelected = WM_USER + 28;    // 0x41C
constexpr UINT kCtlTabInserted = WM_USER + 29;    // 0x41D
constexpr UINT kCtlCurrentPrinter = WM_USER + 33; // 0x421

constexpr UINT kCmdPageReport = 1050;   // 0x41A
constexpr UINT kCmdZoomReport = 1051;   // 0x41B
constexpr UINT kCmdZoomChosen = 5598;   // 0x15DE, also the zoom box's control id
constexpr UINT kCmdGotoPage = 1177;

constexpr UINT kPreviewControlId = 1093;
constexpr UINT kTabControlId = 1712;
constexpr int kCurrentPrinterBufferSize = 252;
constexpr int kJobPathBufferSize = 256;
constexpr int kPrinterNameBufferSize = 200;

}  // namespace print::engine
