// The preview host qorctl32: its application object.
//
// CPrevApp binds the print engine at start-up and releases it at shut-down, owns the one document
// template of the program (CPrevDoc in a CPrevFram around a CPrevView), creates the main window
// CMainFrame, and keeps what all windows share: the host's PreviewOptions block, the main
// window's close lock and the engine's resource library.
//
//   CPrevApp app;                                   // one per program
//   return RunApplication(app, argc, argv);         // InitInstance, message loop, ExitInstance
//
// Start-up fails (exit code 1, a German message on stderr and in a box where one can be shown)
// when the engine's resource library cannot be loaded or the main window cannot be created; the
// engine is released in order all the same.
#pragma once

#include <string>

#include "platform/windows/afx.h"
#include "print/engine/preview_ids.h"
#include "print/engine/preview_records.h"

namespace print::preview {

using namespace platform::windows;
using namespace print::engine::ids;  // the command ids and messages shared with the engine

class CMainFrame;

// The ids of the resource sets and commands the host shares between its classes.
constexpr UINT kPreviewTemplateId = 118;   // preview windows: menu, accelerators, strings, form
constexpr UINT kMainFrameId = 30005;       // main window: menu, accelerators, icon, title
constexpr UINT kStringJobDialogCaption = 15394;
constexpr UINT kStringAboutText1 = 15573;
constexpr UINT kStringAboutText2 = 15572;
constexpr const char* kRegistryKey = "Local AppWizard-Generated Applications";
constexpr const char* kNewPreviewName = "Vorschaufenster";

class CPrevApp : public CWinApp {
  WIN_DECLARE_MESSAGE_MAP()
 public:
  CPrevApp();
  ~CPrevApp() override;

  print::engine::PreviewOptions m_options;  // size word 200, every option 0 at construction
  WORD m_nCloseLock = 0;                    // the main window's close lock
  DWORD m_dwEngineSetting = 0;              // engine setting (2, 1, 2); 0 when the engine lacks it
  HMODULE m_hResourceLibrary = 0;
  CMainFrame* m_pMainFrame = nullptr;

  BOOL OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
  BOOL InitInstance() override;
  int ExitInstance() override;

  // Deletes command 1315 from the menu bar shown now, and 1360 from its fourth pop-up if it has
  // one; redraws the bar.
  void RemovePreviewMenuItems();
  void ShowMainWindow(int showState);
  void ShowAboutBox(CWnd* owner);
  // The engine's open dialog, then the chosen job to the engine with `owner` as its window.
  void OpenJobFile(CWnd* owner, const std::string& windowText);

  // The main close lock, counting up to 0xFFFF and down to 0 (never wrapping).
  void RaiseCloseLock();
  void LowerCloseLock();

  void OnFileNewNothing() {}
  void OnFileOpenJob();
  // A recent file of the Datei menu: opened through the preview template, which hands it to the
  // engine. The list stays as it is (the open always reports failure, the engine shows the job in
  // a window of its own); only a file that no longer exists leaves it.
  void OnOpenRecentJob(UINT id);

 private:
  bool LoadEngineResources();
};

// The running application (the last CPrevApp constructed).
CPrevApp& PrevApp();

// The engine's option block, asked for as every window of the host asks for it (a fresh block, the
// engine's result not read).
print::engine::PreviewOptions EngineOptions();

// Whether the engine's job-file dialog left a terminated path in `buffer` of `size` bytes; a path
// that fills the whole buffer is refused with a message rather than cut.
bool JobPathFits(const char* buffer, std::size_t size);

// What the help commands do: there is no help viewer, so the user is told so in a box.
void ShowNoHelpViewer(const std::string& helpFile, UINT cmd, DWORD data);

// Reports a start-up failure: stderr always, a message box where one can be shown.
void ReportFatal(const std::string& text);

}  // namespace print::preview
