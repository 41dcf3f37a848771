/*
 * Starts the control panel: the command-line file name goes to the print engine, then the engine
 * names a resource library, which is loaded and made the resource handle before the
 * single-document template builds the frame and view from it. A new, unnamed document is then
 * forced, so the panel never opens a file itself. A library that fails to load or a frame that
 * cannot be built ends start-up with a message and exit code. HasFeature and ShowAbout are static
 * helpers that ask the engine anew on each call.
 */
#include "print/panel/qorcntrl.h"

#include <cstdio>

#include "print/engine/kz.h"
#include "print/engine/preview_ids.h"
#include "print/panel/mainfrm.h"
#include "print/panel/mainview.h"
#include "print/panel/qorcntrldoc.h"

namespace print::panel {

WIN_BEGIN_MESSAGE_MAP(CQorCntrlApp, CWinApp)
  .command(ID_FILE_NEW, &CWinApp::OnFileNew)
  .command(ID_FILE_OPEN, &CWinApp::OnFileOpen)
WIN_END_MESSAGE_MAP()

CQorCntrlApp::CQorCntrlApp() : CWinApp("QorCntrl") {}

namespace {

// Start-up cannot go on: say so on stderr and in a box (the box falls back to stderr headless).
void ReportFatal(const std::string& text) {
  std::fprintf(stderr, "qorcntrl: %s\n", text.c_str());
  // The message box is shown only while a dialog script is active or a display peer exists;
  // otherwise stderr alone carries the message.
  if (DialogScript::current() || GetPeer()) AfxMessageBox(text, MB_OK | MB_ICONSTOP);
}

}  // namespace

BOOL CQorCntrlApp::InitInstance() {
  CCommandLineInfo info;
  ParseCommandLine(info);
  KZSetCommandLine(info.m_strFileName.c_str(), 0, 0);

  const char* name = KZResourceLibraryName(0, 0);
  std::string library = name ? name : "";
  m_hResourceLibrary = library.empty() ? 0 : LoadResourceLibrary(library);
  if (!m_hResourceLibrary) {
    // A null or empty name from the engine gives the reason "kein Name"; otherwise the reason is
    // the loader's own error text.
    std::string reason = library.empty() ? std::string("kein Name") : LastResourceError();
    ReportFatal("Die Ressourcenbibliothek der Druck-Engine \"" + library +
                "\" kann nicht geladen werden (" + reason + "). Das Programm wird beendet.");
    m_nExitCode = kExitNoResources;
    return FALSE;
  }
  // This must come before ProcessShellCommand, which builds the frame and view from the library's
  // menu, form and strings.
  AfxSetResourceHandle(m_hResourceLibrary);

  SetRegistryKey("Local AppWizard-Generated Applications");
  LoadStdProfileSettings(4);
  AddDocTemplate(new CSingleDocTemplate(kPanelResourceSet, RUNTIME_CLASS(CQorCntrlDoc),
                                        RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CMainView)));

  // The panel never opens a file: a name on the command line went to the engine only.
  info.m_nShellCommand = CCommandLineInfo::FileNew;
  info.m_strFileName.clear();
  ProcessShellCommand(info);
  // A null main window means the frame or view could not be built, for example when the library
  // lacks form 145.
  if (!m_pMainWnd) {
    ReportFatal("Das Fenster der Systemsteuerung kann nicht angelegt werden: der Ressourcenbibliothek \"" +
                library + "\" fehlt das Men\xC3\xBC " + std::to_string(kPanelResourceSet) +
                " oder das Formular " + std::to_string(kPanelFormId) + ".");
    m_nExitCode = kExitNoMainWindow;
    return FALSE;
  }

  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->UpdateWindow();
  m_pMainWnd->SetWindowText(ResourceString(AFX_IDS_APP_TITLE));
  // The menu bar may be absent, hence the null check before removing the job-setup item.
  if (CMenu* bar = m_pMainWnd->GetMenu()) bar->DeleteMenu(print::engine::kCmdJobSetup, MF_BYCOMMAND);
  m_pMainWnd->DrawMenuBar();
  return TRUE;
}

int CQorCntrlApp::HasFeature(int feature) {
  KzResult r = KZFeatureAvailable(0, static_cast<KzArg>(feature), 0, 5, 0x2403, 0, 0);
  // Only the low 16 bits count: 0x10000 gives 0 and 0x10001 gives 1.
  return static_cast<int>(r & 0xFFFF);
}

void CQorCntrlApp::ShowAbout(HWND owner) {
  std::string text1 = ResourceString(kAboutText1);
  std::string text2 = ResourceString(kAboutText2);
  KZAboutDialog(owner, text1.c_str(), text2.c_str(), 0, 0, kAboutResourceId, 0, 0);
}

}  // namespace print::panel
