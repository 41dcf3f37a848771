// The preview's vocabulary: every command id, private message number and shared control id that
// the preview host, the print engine (and its fake) and their tests exchange. Each number is named
// here once; every other place uses the name, the engine's resource script too: kzres.krc says
// `item kCmdNextPage`, and kzres_images reads the numbers from this file as it assembles the
// library, so an id the script names is declared one a line as `constexpr UINT kName = NUMBER;`.
// The toolbar of a preview window is print/engine/preview_toolbar.h. The class library's own
// numbers (WM_*, SB_*, VK_*, ID_*) are in platform/windows/types.h.
//
// Commands (WM_COMMAND ids of the resource library's menus, accelerators and toolbar buttons):
//   main window   kCmdTrayIcon, kCmdHelp, kCmdEmpty1007, kCmdPreviewWindow, kCmdEngineDialog,
//                 kCmdPdfAsDefault / kCmdEngineLog (check marks from the engine), kCmdOpenJob
//   preview view  paging, zoom, printing, kCmdRedraw, kCmdReloadJob, kCmdCommandDialog,
//                 kCmdSaveJob, kCmdOpenJob, view modes; each enabled by asking the engine, for
//                 About, Close and Help under the query ids kQueryAbout, kQueryClose, kQueryHelp
//
// The host's own windows:
//   kMsgViewWindow   view -> its frame at creation      wParam 0, lParam the view's handle
//   kMsgViewZoom     view -> its frame on a new zoom     wParam 0, lParam the percent
//   WM_COMMAND kCmdZoomChosen  frame -> view             wParam 5598, lParam the percent (low word)
// The engine to the preview view (WM_COMMAND with exactly this wParam, high word 0):
//   kCmdPageReport   lParam: low word current page, high word page count (0: neither)
//   kCmdZoomReport   lParam: percent in the low word, 0 standing for 100
//   kMsgPreviewReady (no parameters): the view asks the hook for its preview handle
// The hook (PreviewDlgHook) receives WM_SIZE, WM_INITDIALOG, WM_COMMAND (commands, kCmdGotoPage,
// kCmdPrintCurrent / kCmdPrintAll with the printer text's address), kHookSaveJob (lParam the path's
// address), kMsgPreviewReady (result: the preview handle) and kHookPrintRange (wParam the
// page-range text's address, lParam the printer text's address).
// The view to the preview control (dialog item kPreviewControlId):
//   kCtlTabSelected  wParam the tab's number;  kCtlTabInserted;  kCtlCurrentPrinter wParam the
//   address of a 252-byte buffer the control fills with the printer's name.
// The engine to its own window (never seen by the host): kMsgOpenPending, kMsgReleaseLocks.
#pragma once

#include "platform/windows/types.h"

// The names live in print::engine; the host takes them in with `using namespace print::engine::ids`.
namespace print::engine {
inline namespace ids {

using platform::windows::UINT;
using platform::windows::WM_USER;

// --- commands ---------------------------------------------------------------------------------
constexpr UINT kCmdTrayIcon = 1000;        // the notification-area icon on and off
constexpr UINT kCmdHelp = 1004;            // help topics (F1)
constexpr UINT kCmdEmpty1007 = 1007;       // served by the main window, does nothing
constexpr UINT kCmdPreviewWindow = 1013;   // a "Vorschaufenster" window opened and closed
constexpr UINT kCmdGotoPageDialog = 1034;  // the page number dialog
constexpr UINT kCmdEngineDialog = 1038;    // the engine's command dialog from the main window
constexpr UINT kCmdPageReport = 1050;      // 0x41A, engine -> view
constexpr UINT kCmdZoomReport = 1051;      // 0x41B, engine -> view
constexpr UINT kCmdZoomIn = 1112;
constexpr UINT kCmdZoomOut = 1113;
constexpr UINT kCmdNextPage = 1114;
constexpr UINT kCmdPreviousPage = 1115;
constexpr UINT kCmdPrintCurrent = 1116;    // the current page on the last printer
constexpr UINT kCmdPrintAll = 1117;        // every page on the last printer
constexpr UINT kCmdFirstPage = 1147;
constexpr UINT kCmdLastPage = 1148;
constexpr UINT kCmdGotoPage = 1177;        // to the hook: lParam the page, from 1
constexpr UINT kCmdRedraw = 1252;
constexpr UINT kCmdJobSetup = 1315;        // pruned from the menus at run time (both programs)
constexpr UINT kCmdReloadJob = 1360;       // the job read again from its file
constexpr UINT kCmdCommandDialog = 1363;   // the engine's command dialog from a preview
constexpr UINT kCmdPdfAsDefault = 1444;    // check mark from the engine
constexpr UINT kCmdEngineLog = 1445;       // check mark from the engine; does nothing in the host
constexpr UINT kCmdPrint = 1476;           // the print dialog
constexpr UINT kCmdSaveJob = 1541;
constexpr UINT kCmdOpenJob = 1542;
constexpr UINT kCmdFitPage = 1813;
constexpr UINT kCmdZoomChosen = 5598;      // 0x15DE, also the zoom box's control id
constexpr UINT kCmdViewMode1 = 5603;       // one page
constexpr UINT kCmdViewMode2 = 5604;       // two pages side by side

// What the view asks KZCommandDisabled for, for the class library's About, Close and Help.
constexpr UINT kQueryAbout = 1682;
constexpr UINT kQueryClose = 1683;
constexpr UINT kQueryHelp = 1684;

// --- private messages -------------------------------------------------------------------------
constexpr UINT kMsgViewWindow = WM_USER + 1;      // 0x401
constexpr UINT kMsgViewZoom = WM_USER + 2;        // 0x402
constexpr UINT kHookSaveJob = WM_USER + 18;       // 0x412
constexpr UINT kMsgPreviewReady = WM_USER + 22;   // 0x416
constexpr UINT kHookPrintRange = WM_USER + 27;    // 0x41B
constexpr UINT kCtlTabSelected = WM_USER + 28;    // 0x41C
constexpr UINT kCtlTabInserted = WM_USER + 29;    // 0x41D
constexpr UINT kCtlCurrentPrinter = WM_USER + 33; // 0x421
constexpr UINT kMsgOpenPending = WM_USER + 200;   // the engine asks for the windows of loaded jobs
constexpr UINT kMsgReleaseLocks = WM_USER + 201;  // the engine gives back closed previews' locks

// --- values of the engine's entries -------------------------------------------------------------
// A setting of KZGetSetting(a, b, c, ...).
struct EngineSetting {
  UINT a, b, c;
  bool operator==(const EngineSetting&) const = default;
};
constexpr EngineSetting kSettingPreviewHost{2, 1, 2};  // read by the host at start-up
constexpr EngineSetting kSettingZoomTable{5, 29, 29};  // which of the frame's zoom tables: 1, 2, 3
// KZViewMode(view, preview, op, mode, ...): op kViewModeAsk asks, kViewModeSet sets.
constexpr UINT kViewModeAsk = 5;
constexpr UINT kViewModeSet = 6;
constexpr UINT kViewOnePage = 1;   // the mode of kCmdViewMode1
constexpr UINT kViewTwoPages = 2;  // the mode of kCmdViewMode2
// KZGetWindowStates: what the host does with its main window and the preview's frame.
constexpr UINT kWindowStateMaximized = 1;
constexpr UINT kWindowStateMinimized = 2;

// --- controls of the preview view's form, and buffers ------------------------------------------
constexpr UINT kPreviewControlId = 1093;
constexpr UINT kTabControlId = 1712;
constexpr int kCurrentPrinterBufferSize = 252;
constexpr int kJobPathBufferSize = 256;
constexpr int kPrinterNameBufferSize = 200;

}  // namespace ids
}  // namespace print::engine
