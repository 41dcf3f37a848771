// The control panel qorcntrl: the application object and its start-up.
//
// CQorCntrlApp hands the command line to the print engine, loads the engine's resource library
// (every menu, form, icon and text of the panel comes from it), and opens the one document with
// its frame CMainFrame and its panel view CMainView. HasFeature asks the engine whether it offers a
// tool feature; ShowAbout opens the engine's about box.
//
//   CQorCntrlApp app;
//   return RunApplication(app, argc, argv);
//
// A resource library that cannot be loaded ends the start-up with a German message and exit code
// kExitNoResources; a main window that cannot be built (the library lacks resource set 30004 or
// form 145) ends it with kExitNoMainWindow.
#pragma once

#include <string>

#include "platform/windows/afx.h"

namespace print::panel {

using namespace platform::windows;

// Resource ids in the engine's resource library.
constexpr UINT kPanelResourceSet = 30004;  // frame menu, title string, icon, accelerators
constexpr UINT kAboutText1 = 15562;
constexpr UINT kAboutText2 = 15563;
constexpr UINT kAboutResourceId = 1561;    // passed to the engine's about box

constexpr int kExitNoResources = 2;
constexpr int kExitNoMainWindow = 3;

class CQorCntrlApp : public CWinApp {
  WIN_DECLARE_MESSAGE_MAP()
 public:
  CQorCntrlApp();

  BOOL InitInstance() override;

  // Nonzero when the engine offers tool feature `feature` (asked anew on every call).
  static int HasFeature(int feature);
  // The engine's about box, owned by `owner`.
  static void ShowAbout(HWND owner);

  HMODULE m_hResourceLibrary = 0;
};

}  // namespace print::panel
