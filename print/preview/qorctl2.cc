/*
 * Implements the application object and the free helpers of its header. InitInstance hands the
 * command line to the engine, loads the engine's resource library, reads one engine setting,
 * registers the one preview template and creates the main frame. It then copies the start-up
 * options from the engine's option block, runs the shell command, shows the main window, trims its
 * menu and tells the engine the host is ready. ExitInstance unregisters the preview window and
 * frees the resource library between the engine's closing and closed calls. g_prevApp backs
 * PrevApp(): each constructor sets it and each destructor clears it.
 */
#include "print/preview/qorctl2.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "print/engine/kz.h"
#include "print/preview/mainfrm.h"
#include "print/preview/prevdoc.h"
#include "print/preview/prevfram.h"
#include "print/preview/prevview.h"

namespace print::preview {

using print::engine::PreviewOptions;

namespace {
// Each constructor overwrites this, so the last CPrevApp constructed wins. A destructor clears it
// only while it still points at that object, so destroying an older instance leaves a newer one
// reachable.
CPrevApp* g_prevApp = nullptr;
}  // namespace

CPrevApp& PrevApp() {
  // Calling PrevApp before any CPrevApp exists, or after the current one is destroyed, trips this
  // assertion.
  WIN_ASSERT(g_prevApp != nullptr);
  return *g_prevApp;
}

print::engine::PreviewOptions EngineOptions() {
  PreviewOptions block;  // size word 200, the rest 0
  // The engine's return value is not checked, so a failing call still yields the block as it was
  // constructed.
  KZGetPreviewOptions(0, 0, 1, 5, block.data(), 0, 0, 0);
  return block;
}

bool JobPathFits(const char* buffer, std::size_t size) {
  // A zero byte anywhere in the buffer means the path is terminated. For example, with size 260 a
  // path of 259 characters plus its terminator passes, while 260 non-zero bytes are refused and
  // the message names 259 as the limit.
  if (std::memchr(buffer, 0, size)) return true;
  AfxMessageBox("Der Pfad des Druckauftrags ist l\xC3\xA4nger als " + std::to_string(size - 1) +
                    " Zeichen und wird nicht verwendet.",
                MB_OK | MB_ICONEXCLAMATION);
  return false;
}

// The help file, command and data are ignored; every help request shows the same box.
void ShowNoHelpViewer(const std::string&, UINT, DWORD) {
  AfxMessageBox("Zur Kessbor Druckvorschau gibt es keine Hilfe: auf diesem System ist kein Hilfeprogramm eingerichtet.",
                MB_OK | MB_ICONINFORMATION);
}

void ReportFatal(const std::string& text) {
  std::fprintf(stderr, "qorctl32: %s\n", text.c_str());
  // The box is attempted only when a dialog script is current or a peer exists; otherwise stderr
  // is the only report.
  if (DialogScript::current() || GetPeer()) AfxMessageBox(text, MB_OK | MB_ICONSTOP);
}

// The ids from ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE1 + 15 all go to one handler, which derives
// the list index from the id.
WIN_BEGIN_MESSAGE_MAP(CPrevApp, CWinApp)
  .command(ID_FILE_NEW, &CPrevApp::OnFileNewNothing)
  .command(ID_FILE_NEW, &CWinApp::OnFileNew)
  .command(ID_FILE_OPEN, &CPrevApp::OnFileOpenJob)
  .commandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + 15, &CPrevApp::OnOpenRecentJob)
WIN_END_MESSAGE_MAP()

CPrevApp::CPrevApp() : CWinApp("qorctl32") { g_prevApp = this; }

CPrevApp::~CPrevApp() {
  if (g_prevApp == this) g_prevApp = nullptr;
}

// Passes straight to the base class; the override adds no routing of its own.
BOOL CPrevApp::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  return CWinApp::OnCmdMsg(id, code, extra, info);
}

bool CPrevApp::LoadEngineResources() {
  // A null name from the engine becomes an empty path, which the check below rejects.
  const char* name = KZResourceLibraryName(0, 0);
  std::string path = name ? name : "";
  // Only a library named by its absolute path is loaded: a relative name would depend on the
  // folder the program happens to be started in.
  if (path.empty() || path[0] != '/') {
    ReportFatal("Die Ressourcenbibliothek der Druck-Engine ist nicht mit vollständigem Pfad angegeben: \"" +
                path + "\". Das Programm wird beendet.");
    return false;
  }
  // On success the library becomes the class library's resource handle, so later resource lookups
  // read from it; ExitInstance undoes this.
  m_hResourceLibrary = LoadResourceLibrary(path);
  if (!m_hResourceLibrary) {
    ReportFatal("Die Ressourcenbibliothek der Druck-Engine kann nicht geladen werden: \"" + path + "\" (" +
                LastResourceError() + "). Das Programm wird beendet.");
    return false;
  }
  AfxSetResourceHandle(m_hResourceLibrary);
  return true;
}

BOOL CPrevApp::InitInstance() {
  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  // The file name reaches the engine before anything else, even when start-up fails afterwards.
  KZSetCommandLine(cmdInfo.m_strFileName.c_str(), 0, 0);

  if (!LoadEngineResources()) {
    m_nExitCode = 1;
    return FALSE;
  }

  std::uint32_t setting = 0;
  const auto& host = kSettingPreviewHost;
  // When kzTrue rejects the engine's answer, the setting is reset to 0, so nothing a failed call
  // wrote into it is kept.
  if (!print::engine::kzTrue(KZGetSetting(host.a, host.b, host.c, &setting, 4, 0, 0))) setting = 0;
  m_dwEngineSetting = setting;

  // All help requests are routed to ShowNoHelpViewer.
  SetHelpHook(&ShowNoHelpViewer);
  Enable3dControls();
  SetRegistryKey(kRegistryKey);
  // Keeps up to four recent jobs in the Datei menu.
  LoadStdProfileSettings(4);

  // The template is registered before the main frame and the shell command. This lets
  // ProcessShellCommand and OnFileOpenJob find it as the front template.
  AddDocTemplate(new CMultiDocTemplate(kPreviewTemplateId, RUNTIME_CLASS(CPrevDoc), RUNTIME_CLASS(CPrevFram),
                                       RUNTIME_CLASS(CPrevView)));
  RegisterPreviewWindow();

  auto* frame = new CMainFrame;
  m_pMainFrame = frame;
  // On failure the frame is deleted here and m_pMainFrame is reset, so no pointer to the deleted
  // frame is left behind.
  if (!frame->LoadFrame(kMainFrameId, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr)) {
    delete frame;
    m_pMainFrame = nullptr;
    ReportFatal("Das Hauptfenster der Druckvorschau kann nicht angelegt werden. Das Programm wird beendet.");
    m_nExitCode = 1;
    return FALSE;
  }
  m_pMainWnd = frame;

  PreviewOptions engineOptions = EngineOptions();
  // Only the offsets listed in kStartupOptions are taken from the engine; every other option keeps
  // its construction value 0.
  for (std::size_t offset : PreviewOptions::kStartupOptions) m_options.setOption(offset, engineOptions.option(offset));

  // An empty name, or one of only spaces such as "   ", gives npos. It turns into File New with a
  // cleared name, so no blank path is opened.
  if (cmdInfo.m_strFileName.find_first_not_of(' ') == std::string::npos) {
    cmdInfo.m_nShellCommand = CCommandLineInfo::FileNew;
    cmdInfo.m_strFileName.clear();
  }
  ProcessShellCommand(cmdInfo);

  if (CWnd* main = m_pMainWnd) {
    main->ShowWindow(m_nCmdShow);
    main->UpdateWindow();
  }
  // Runs after the window is shown and the shell command has run, so the items go from whichever
  // menu bar is current then.
  RemovePreviewMenuItems();
  // The engine is told the host is ready only after the main window is up.
  KZHostReady(0, 0);
  return TRUE;
}

int CPrevApp::ExitInstance() {
  UnRegisterPreviewWindow();
  KZHostClosing(0, 0, 0);
  if (m_hResourceLibrary) {
    // The resource handle is cleared only while it is still this library, so a handle set
    // elsewhere is left in place.
    if (AfxGetResourceHandle() == m_hResourceLibrary) AfxSetResourceHandle(0);
    FreeResourceLibrary(m_hResourceLibrary);
    m_hResourceLibrary = 0;
  }
  KZHostClosed(0, 0);
  return CWinApp::ExitInstance();
}

void CPrevApp::OnFileOpenJob() {
  // The class library's file dialog, filtered by the preview template's document strings; the
  // template then hands the chosen file to the engine.
  CDocTemplate* tmpl = docTemplates().empty() ? nullptr : docTemplates().front().get();
  std::string path;
  if (!DoPromptFileName(path, 0, TRUE, tmpl)) return;
  OpenDocumentFile(path.c_str());
}

void CPrevApp::OnOpenRecentJob(UINT id) {
  CRecentFileList* list = recentFiles();
  // For example, ID_FILE_MRU_FILE1 + 2 gives index 2. A missing list or an index outside the
  // list's count makes the handler return without opening anything.
  int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
  if (!list || index < 0 || index >= list->count()) return;
  std::string path = (*list)[index];
  OpenDocumentFile(path.c_str());
  struct stat st;
  // Only a stat failure with ENOENT removes the entry; other failures, such as a permission error,
  // leave it listed. The entry is searched again by its path rather than taken at the index.
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    for (int i = 0; i < list->count(); ++i)
      if ((*list)[i] == path) {
        list->Remove(i);
        break;
      }
  }
}

void CPrevApp::RemovePreviewMenuItems() {
  CWnd* main = m_pMainWnd;
  CMenu* bar = main ? main->GetMenu() : nullptr;
  if (!bar) return;
  bar->DeleteMenu(kCmdJobSetup, MF_BYCOMMAND);
  // Sub-menu index 3 is the fourth pop-up; a bar with fewer pop-ups skips this deletion.
  if (CMenu* fourth = bar->GetSubMenu(3)) fourth->DeleteMenu(kCmdReloadJob, MF_BYCOMMAND);
  main->DrawMenuBar();
}

void CPrevApp::ShowMainWindow(int showState) {
  if (CWnd* main = m_pMainWnd) {
    main->ShowWindow(showState);
    main->UpdateWindow();
  }
}

void CPrevApp::ShowAboutBox(CWnd* owner) {
  std::string text1 = ResourceString(kStringAboutText1);
  std::string text2 = ResourceString(kStringAboutText2);
  // A null owner passes window handle 0 to the engine.
  KZAboutDialog(owner ? owner->m_hWnd : 0, text1.c_str(), text2.c_str(), 0, 0, kPreviewTemplateId, 0, 0);
}

void CPrevApp::OpenJobFile(CWnd* owner, const std::string& windowText) {
  print::engine::JobDialogParams params(owner ? owner->m_hWnd : 0, nullptr);
  std::string caption = ResourceString(kStringJobDialogCaption);
  // The buffer is zeroed, so an engine that writes nothing leaves an empty, terminated path.
  char path[print::engine::kJobPathBufferSize] = {};
  // A dialog the engine reports as not confirmed ends here without a message.
  if (!print::engine::kzTrue(KZOpenJobDialog(windowText.c_str(), caption.c_str(), path, 0, params.data()))) return;
  if (!JobPathFits(path, sizeof path)) return;
  KZLoadJobFile(path, owner ? owner->m_hWnd : 0, 0);
}

void CPrevApp::RaiseCloseLock() {
  // The lock is a WORD and saturates at 0xFFFF. Raises beyond that are dropped, so after
  // saturation it reaches 0 after fewer lowers than raises.
  if (m_nCloseLock < 0xFFFF) ++m_nCloseLock;
}

void CPrevApp::LowerCloseLock() {
  // Lowering at 0 does nothing, so an unmatched lower cannot wrap the lock to 0xFFFF.
  if (m_nCloseLock > 0) --m_nCloseLock;
}

}  // namespace print::preview
