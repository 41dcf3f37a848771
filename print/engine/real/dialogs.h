// The engine's own dialogs: plain boxes built from dialog templates of the resource library (the
// program's current resource module), and the job-file dialogs.
//
// Every box returns the dialog's result (IDOK, IDCANCEL, or -1 when its template is missing);
// tests answer them through the window library's dialog script.
//
//   if (Engine::get().dialogs().tool(owner, 1001) == IDOK) Engine::get().reloadConfig();
#pragma once

#include <cstdint>
#include <string>

#include "platform/windows/types.h"

namespace print::engine {

// Dialog templates of the resource library.
enum : platform::windows::UINT {
  kDlgAbout = 2101,         // lines 1 to 3
  kDlgCommand = 2102,       // lines 1 to 4
  kDlgZoom = 2103,          // the edit: the zoom of new previews
  kDlgPdfPrinter = 2104,    // the edit: the folder of the printer "PDF"
  kDlgTool = 2105,          // line 1: what the tool does
};
// Their items: the lines of text (statics) one under the other, or the one edit field.
enum : int {
  kBoxLine1 = 1000,
  kBoxLine2 = 1001,
  kBoxLine3 = 1002,
  kBoxLine4 = 1003,
  kBoxEdit = 1000,
};
// A tool's description is the resource string with the tool's id plus this.
constexpr platform::windows::UINT kToolDescriptionBase = 40000;

class Engine;

class Dialogs {
 public:
  explicit Dialogs(Engine& engine) : engine_(engine) {}

  int about(platform::windows::HWND owner, const std::string& text1, const std::string& text2);
  // The preview named by `preview` (else the one of `owner`): its file, page, sections, printer.
  int command(platform::windows::HWND owner, std::uint32_t preview);
  int zoom(platform::windows::HWND owner);        // the zoom of new previews, stored in the configuration
  int pdfPrinter(platform::windows::HWND owner);  // the folder of the printer "PDF", likewise
  // Tool `id` of the control panel (its caption and description come from the resource library).
  int tool(platform::windows::HWND owner, platform::windows::UINT id);

  // The job-file dialogs, titled `caption`: the chosen path goes into `path` (a buffer of
  // kJobPathBufferSize bytes). A path that does not fit is refused with a message, never cut. The
  // save dialog adds `defaultExtension` to a name without one. True when a path was chosen.
  bool jobFile(bool open, platform::windows::HWND owner, const std::string& caption, const char* defaultExtension,
               char* path);

 private:
  Engine& engine_;
};

}  // namespace print::engine
