// The print engine's entries.
//
// Both print programs link the engine library and call these plain C functions; the tests of the
// programs link the scripted fake engine (print/engine/fake) instead, which has the same symbols.
//
// Conventions: arguments are 32-bit values in the order the callers pass them, fixed trailing
// zeros included; window handles are the window library's 32-bit handles; texts are zero-terminated
// byte strings (UTF-8), and buffers the engine fills are the caller's, of the size stated. Where an
// argument or a message parameter is an address it is a native pointer. A truth result is read
// from its low 16 bits only (nonzero: yes), see kzTrue.
//
// Each entry also has an ordinal, kept so that a program, a log or a tool can name an entry by its
// number; the table kEntries lists them all (ordinal 0: the entry is known only by name).
//
//   const char* lib = KZResourceLibraryName(0, 0);
//   if (kzTrue(KZCommandDisabled(view, preview, kCmdOpenJob, options.data(), 0))) ui->Enable(FALSE);
#pragma once

#include <cstdint>

#include "platform/windows/types.h"

namespace print::engine {
using platform::windows::HWND;
using platform::windows::LPARAM;
using platform::windows::LRESULT;
using platform::windows::UINT;
using platform::windows::WPARAM;
using KzResult = std::uint32_t;
using KzArg = std::uint32_t;

// A truth result: only its low 16 bits count.
constexpr bool kzTrue(KzResult r) { return (r & 0xFFFF) != 0; }
}  // namespace print::engine

extern "C" {
using print::engine::HWND;
using print::engine::KzArg;
using print::engine::KzResult;

// --- entries known by name -------------------------------------------------------------------

// The engine's dialog hook for a preview window: the host forwards dialog messages and commands;
// for kMsgPreviewReady (0x416) the result is the engine's preview handle. Message and command
// numbers: preview_ids.h.
platform::windows::LRESULT PreviewDlgHook(HWND window, platform::windows::UINT message,
                                          platform::windows::WPARAM wParam, platform::windows::LPARAM lParam);
// Registers / unregisters the preview control's window class (QORPREVIEWCONTROLKZQ).
KzResult RegisterPreviewWindow();
KzResult UnRegisterPreviewWindow();
// The engine's general entry: text commands such as "/o <path>" (open a job file).
KzResult QORKZQ32EntryPoint(HWND window, KzArg zero1, const char* text, KzArg zero2);
KzResult KZZoomDialog(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);
KzResult KZPDFPrinterDialog(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);

// --- entries with ordinals -------------------------------------------------------------------

KzResult KZAttachPreview(KzArg zero, HWND view, KzArg z1, KzArg z2);                          // 129
// Reads setting (a, b, c) into `buffer` of `size` bytes; low word 0: the engine lacks it.
KzResult KZGetSetting(KzArg a, KzArg b, KzArg c, void* buffer, KzArg size, KzArg z1, KzArg z2);  // 158
KzResult KZHostClosing(KzArg z0, KzArg z1, KzArg z2);                                          // 195
KzResult KZLoadJobFile(const char* path, HWND window, KzArg zero);                             // 202
// The engine's command dialog; `block` is 0 or a 30-byte block (size 30, preview handle at 14).
KzResult KZCommandDialog(HWND window, std::uint8_t* block, KzArg zero);                        // 204
// Job-file dialogs: `path` is a 256-byte buffer the engine fills; `params` a JobDialogParams
// block (preview_records.h). Low word nonzero: a file was chosen.
KzResult KZOpenJobDialog(const char* firstText, const char* caption, char* path, KzArg zero,
                         std::uint8_t* params);                                                // 231
KzResult KZSaveJobDialog(const char* firstText, const char* caption, char* path, KzArg zero,
                         std::uint8_t* params);                                                // 239
KzResult KZHostClosed(KzArg z0, KzArg z1);                                                     // 247
KzResult KZHostReady(KzArg z0, KzArg z1);                                                      // 249
KzResult KZPanelDialog1341(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4);                // 258
// Printer `position` (0 first); fills `name` and `second` (200 bytes each) and `flag`; returns
// the position of the next printer, 0 when there is none (what that call wrote is not used).
KzResult KZEnumPrinters(KzArg position, char* name, char* second, std::uint32_t* flag, KzArg z1,
                        KzArg z2);                                                             // 263
KzResult KZGetCommandCheck(KzArg zero, KzArg command, std::uint32_t* check, std::uint32_t* second,
                           KzArg z1, KzArg z2);                                                // 283
// Window states for the preview: 1 maximised, 2 minimised, other values leave a window as it is.
KzResult KZGetWindowStates(KzArg preview, std::uint32_t* mainState, std::uint32_t* childState,
                           KzArg z1, KzArg z2);                                                // 292
KzResult KZFeatureAvailable(KzArg zero, KzArg feature, KzArg z1, KzArg five, KzArg magic, KzArg z2,
                            KzArg z3);                                                         // 307
KzResult KZPanelDialog1451(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4);                // 318
KzResult KZPanelDialog1732(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);      // 324
KzResult KZCheckPageRange(const char* range, KzArg z1, KzArg z2);                              // 331
KzResult KZPreviewReady(KzArg preview, KzArg z1, KzArg z2);                                    // 334
KzResult KZZoomCommand1113(KzArg preview, KzArg zero, HWND control, KzArg z1);                 // 385
KzResult KZZoomCommand1112(KzArg preview, KzArg zero, HWND control, KzArg z1);                 // 386
KzResult KZAboutDialog(HWND owner, const char* text1, const char* text2, KzArg z1, KzArg z2,
                       KzArg resourceId, KzArg z3, KzArg z4);                                  // 403
// Fills the 200-byte PreviewOptions `block`; the host calls (0, 0, 1, 5, block, 0, 0, 0).
KzResult KZGetPreviewOptions(KzArg z0, KzArg z1, KzArg one, KzArg five, std::uint8_t* block,
                             KzArg z2, KzArg z3, KzArg z4);                                    // 404
// Low word nonzero: `command` is disabled. `options` is the host's 200-byte PreviewOptions.
KzResult KZCommandDisabled(HWND window, KzArg preview, KzArg command, const std::uint8_t* options,
                           KzArg zero);                                                        // 409
KzResult KZPreviewCommand1360(KzArg preview, HWND view, KzArg z1, KzArg z2);                   // 529
// The file name of the engine's resource library (valid until the next call).
const char* KZResourceLibraryName(KzArg z0, KzArg z1);                                         // 596
KzResult KZPanelDialog1709(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);      // 598
// Fills the info `record` of kind `kind` (100 bytes, size word at 0 set by the caller).
KzResult KZGetInfo(KzArg kind, std::uint8_t* record, KzArg z1, KzArg z2);                      // 600
KzResult KZPanelDialog1001(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5, KzArg a6);  // 647
KzResult KZPanelDialog1002(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);      // 648
KzResult KZPanelDialog1037(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);      // 649
KzResult KZPanelDialog1016(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5, KzArg a6);  // 650
KzResult KZPanelDialog1003(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5, KzArg a6);  // 651
KzResult KZPanelDialog1274(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);      // 652
KzResult KZPanelDialog1015(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5, KzArg a6);  // 653
KzResult KZPanelDialog1273(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5, KzArg a6);  // 654
KzResult KZPanelDialog1716(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);      // 660
KzResult KZPanelDialog1717(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);      // 661
KzResult KZPanelDialog1030(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);      // 667
KzResult KZPanelDialog1031(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);      // 668
KzResult KZPanelDialog1777(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5, KzArg a6);  // 783
KzResult KZPanelDialog1778(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);      // 784
// The first engine call of both programs: the job file named on the command line (may be empty).
KzResult KZSetCommandLine(const char* fileName, KzArg z1, KzArg z2);                           // 792
KzResult KZPanelDialog1814(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);      // 843
// Brackets a modal dialog of the host: enter 1 before, 0 after. `instance` is the program's module.
KzResult KZModalScope(KzArg instance, KzArg enter, KzArg z1, KzArg z2);                        // 849
KzResult KZPanelDialog1845(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);      // 856
KzResult KZPanelDialog1857(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5);      // 872
KzResult KZSetZoom(KzArg preview, KzArg zero, KzArg percent, KzArg z1, KzArg z2);              // 906
// View mode: op kViewModeSet sets `mode`; op kViewModeAsk asks, and the whole result equals `mode`
// while it is current.
KzResult KZViewMode(HWND view, KzArg preview, KzArg op, KzArg mode, KzArg z1, KzArg z2);       // 913

}  // extern "C"

namespace print::engine {

struct EntryOrdinal {
  int ordinal;  // 0: imported by name
  const char* name;
};

// Every entry of the engine: the by-name entries first, then by ordinal.
inline constexpr EntryOrdinal kEntries[] = {
    {0, "PreviewDlgHook"},      {0, "RegisterPreviewWindow"}, {0, "UnRegisterPreviewWindow"},
    {0, "QORKZQ32EntryPoint"},  {0, "KZZoomDialog"},          {0, "KZPDFPrinterDialog"},
    {129, "KZAttachPreview"},   {158, "KZGetSetting"},        {195, "KZHostClosing"},
    {202, "KZLoadJobFile"},     {204, "KZCommandDialog"},     {231, "KZOpenJobDialog"},
    {239, "KZSaveJobDialog"},   {247, "KZHostClosed"},        {249, "KZHostReady"},
    {258, "KZPanelDialog1341"}, {263, "KZEnumPrinters"},      {283, "KZGetCommandCheck"},
    {292, "KZGetWindowStates"}, {307, "KZFeatureAvailable"},  {318, "KZPanelDialog1451"},
    {324, "KZPanelDialog1732"}, {331, "KZCheckPageRange"},    {334, "KZPreviewReady"},
    {385, "KZZoomCommand1113"}, {386, "KZZoomCommand1112"},   {403, "KZAboutDialog"},
    {404, "KZGetPreviewOptions"}, {409, "KZCommandDisabled"}, {529, "KZPreviewCommand1360"},
    {596, "KZResourceLibraryName"}, {598, "KZPanelDialog1709"}, {600, "KZGetInfo"},
    {647, "KZPanelDialog1001"}, {648, "KZPanelDialog1002"},   {649, "KZPanelDialog1037"},
    {650, "KZPanelDialog1016"}, {651, "KZPanelDialog1003"},   {652, "KZPanelDialog1274"},
    {653, "KZPanelDialog1015"}, {654, "KZPanelDialog1273"},   {660, "KZPanelDialog1716"},
    {661, "KZPanelDialog1717"}, {667, "KZPanelDialog1030"},   {668, "KZPanelDialog1031"},
    {783, "KZPanelDialog1777"}, {784, "KZPanelDialog1778"},   {792, "KZSetCommandLine"},
    {843, "KZPanelDialog1814"}, {849, "KZModalScope"},        {856, "KZPanelDialog1845"},
    {872, "KZPanelDialog1857"}, {906, "KZSetZoom"},           {913, "KZViewMode"},
};

// The ordinal of an entry, 0 for one known by name only or not known at all.
int ordinalOf(const char* name);
const char* entryWithOrdinal(int ordinal);  // null when no entry has it

// The preview control's window class, registered by RegisterPreviewWindow.
inline constexpr const char* kPreviewControlClass = "QORPREVIEWCONTROLKZQ";

}  // namespace print::engine
