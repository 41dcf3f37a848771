/*
 * Provides the application object of the window class library: command-line parsing, a recent-file
 * list, an INI-style profile under the user's config folder, dispatch to document templates,
 * message boxes and the run loop. RunApplication fills in the names and arguments, calls
 * InitInstance and then Run. Run either hands control to the peer's loop or, headless, delivers
 * what is queued once; ExitInstance then writes the recent list back into the profile. The
 * constructor publishes the CWinApp through g_app for the Afx* functions. The profile exists only
 * after SetRegistryKey, so it must be called before LoadStdProfileSettings for the recent list to
 * be read.
 */
#include "platform/windows/app.h"

#include <errno.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/door/io.h"
#include "platform/door/open.h"
#include "platform/door/replace.h"
#include "platform/windows/dialog.h"
#include "platform/windows/frame.h"
#include "platform/windows/peer.h"
#include "platform/windows/resources.h"
#include "records/text.h"

namespace platform::windows {

namespace {
// The application the Afx* functions reach: the CWinApp constructed last, cleared only when that
// same object is destroyed.
CWinApp* g_app = nullptr;
// Set by SetHelpHook; while null, CallHelp only traces.
HelpHook g_help = nullptr;

using records::trim;

// 4 << 20 = 4194304 bytes, the most readSmallFile may read for the profile.
constexpr std::size_t kMaxProfileBytes = std::size_t{4} << 20;  // far beyond any profile
}  // namespace

// --- command line -----------------------------------------------------------------------------

void CCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL) {
  // Switches arrive here without their dash, which ParseCommandLine strips.
  if (flag) {
    m_switches.emplace_back(param);
    return;
  }
  // Only the first plain argument is taken: "a.txt b.txt" opens a.txt and ignores b.txt.
  if (m_strFileName.empty()) {
    m_strFileName = param;
    m_nShellCommand = FileOpen;
  }
}

// --- recent files -----------------------------------------------------------------------------

void CRecentFileList::Add(const std::string& path) {
  // A size of zero or less keeps the list empty.
  if (path.empty() || size_ <= 0) return;
  // The path would be written as a profile value, and Set refuses control characters there.
  if (!IniProfile::Storable(path)) {
    Trace("recent files: a path with control characters is not listed");
    return;
  }
  // Erasing before inserting moves a known path to the front instead of listing it twice; the
  // resize then drops the oldest entries from the end.
  std::erase(files_, path);
  files_.insert(files_.begin(), path);
  if (static_cast<int>(files_.size()) > size_) files_.resize(static_cast<size_t>(size_));
}

void CRecentFileList::Remove(int index) {
  if (index >= 0 && index < count()) files_.erase(files_.begin() + index);
}

// Keys File1 to File<size_>; missing or empty ones are skipped, so the list closes up, and keys
// beyond size_ are not read.
void CRecentFileList::ReadList(const std::map<std::string, std::string>& section) {
  files_.clear();
  for (int i = 1; i <= size_; ++i) {
    auto it = section.find("File" + std::to_string(i));
    if (it != section.end() && !it->second.empty()) files_.push_back(it->second);
  }
}

// Numbered from 1, as ReadList expects them.
std::map<std::string, std::string> CRecentFileList::WriteList() const {
  std::map<std::string, std::string> out;
  for (int i = 0; i < count(); ++i) out["File" + std::to_string(i + 1)] = files_[i];
  return out;
}

void CRecentFileList::UpdateMenu(CMenu* menu) const {
  if (!menu) return;
  // Find the first recent-file item, remove the list's items, put the current list there.
  int first = -1;
  // Recent-file items use 16 ids from ID_FILE_MRU_FILE1; the first one by position marks where the
  // list goes.
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    UINT id = menu->GetMenuItemID(i);
    if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 16) {
      first = i;
      break;
    }
  }
  if (first < 0) return;
  // Deleting by position moves the next item into `first`, so the index stays put until the run of
  // recent-file items ends.
  while (first < menu->GetMenuItemCount()) {
    UINT id = menu->GetMenuItemID(first);
    if (id < ID_FILE_MRU_FILE1 || id >= ID_FILE_MRU_FILE1 + 16) break;
    menu->DeleteMenu(static_cast<UINT>(first), MF_BYPOSITION);
  }
  // An empty list leaves one grayed placeholder carrying the first id, so a later update still
  // finds where the list belongs.
  if (files_.empty()) {
    menu->InsertMenu(static_cast<UINT>(first), MF_BYPOSITION | MF_GRAYED, ID_FILE_MRU_FILE1, "Zuletzt ge\xC3\xB6" "ffnete Datei");
    return;
  }
  // Item i gets id ID_FILE_MRU_FILE1 + i and a label such as "&1 /home/a.txt".
  for (int i = 0; i < count(); ++i) {
    std::string name = files_[i];
    menu->InsertMenu(static_cast<UINT>(first + i), MF_BYPOSITION, ID_FILE_MRU_FILE1 + static_cast<UINT>(i),
                     "&" + std::to_string(i + 1) + " " + name);
  }
}

// --- INI profile ------------------------------------------------------------------------------

std::string ConfigHome() {
  // XDG_CONFIG_HOME counts only when it is absolute; otherwise HOME/.config, or /tmp/.config when
  // HOME is unset or empty.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config";
}

bool IniProfile::Load() {
  namespace door = platform::door;
  data_.clear();
  // Through the door: never through a link, and a FIFO at the name answers at once.
  std::string text;
  // A missing file is success with an empty profile; any other failure returns false with data_
  // already cleared.
  if (door::Why w = door::readSmallFile(path_, text, kMaxProfileBytes); w != door::Why::None) return w == door::Why::Missing;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    // Trimmed first, so indented headers and comment lines are recognised.
    line = trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // Keys before any header land in the section named "".
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;  // a damaged line is skipped, the rest kept
    // The first '=' splits, so "a=b=c" gives key "a" and value "b=c"; a repeated key keeps its
    // last value.
    data_[section][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return true;
}

// The file is rebuilt from data_ in map order; comments and the order of the loaded file are not
// kept.
bool IniProfile::Save() const {
  namespace door = platform::door;
  std::string out;
  for (const auto& [section, values] : data_) {
    out += '[' + section + "]\n";
    for (const auto& [k, v] : values) out += k + '=' + v + '\n';
    out += '\n';
  }
  if (door::makeFolders(door::folderOf(path_), 0777) != door::Why::None) return false;
  return door::replaceFileWith(path_, out) == door::Why::None;
}

std::string IniProfile::Get(const std::string& section, const std::string& key, const std::string& def) const {
  auto s = data_.find(section);
  if (s == data_.end()) return def;
  auto k = s->second.find(key);
  return k == s->second.end() ? def : k->second;
}

// Tab and newline count as control characters too.
bool IniProfile::Storable(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// The key must be non-empty, free of '=' (a key "a=b" would reload as key "a") and not begin with
// '[' (it would reload as a header); a section with ']' would end its header early.
bool IniProfile::Set(const std::string& section, const std::string& key, const std::string& value) {
  // A line break would start new keys or sections in the file; other control characters have no
  // place in it either.
  bool keyOk = Storable(key) && !key.empty() && key.find('=') == std::string::npos && key.front() != '[';
  if (!Storable(section) || section.find(']') != std::string::npos || !keyOk || !Storable(value)) {
    Trace("profile: a value with control characters is not written");
    return false;
  }
  data_[section][key] = value;
  return true;
}

std::map<std::string, std::string> IniProfile::Section(const std::string& section) const {
  auto s = data_.find(section);
  return s == data_.end() ? std::map<std::string, std::string>{} : s->second;
}

// An empty map removes the section, so Save writes no empty header.
void IniProfile::ReplaceSection(const std::string& section, std::map<std::string, std::string> values) {
  if (values.empty()) data_.erase(section);
  else data_[section] = std::move(values);
}

// --- application ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

WIN_BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
  .command(ID_APP_EXIT, &CWinApp::OnAppExit)
  .commandEx(ID_FILE_MRU_FILE1, &CWinApp::OnOpenRecentFile)
  .commandRange(ID_FILE_MRU_FILE1 + 1, ID_FILE_MRU_FILE1 + 15, &CWinApp::OnOpenRecentFileId)
  .update(ID_FILE_MRU_FILE1, &CWinApp::OnUpdateRecentFileMenu)
WIN_END_MESSAGE_MAP()

CWinApp::CWinApp(const char* appName) {
  // A null name keeps the default; RunApplication later falls back to the executable's name.
  if (appName) m_pszAppName = appName;
  g_app = this;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
std::string AfxGetAppName() { return g_app ? g_app->m_pszAppName : std::string(); }

// The third argument is true only for the last argument; CCommandLineInfo::ParseParam ignores it.
void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  for (size_t i = 0; i < m_argv.size(); ++i) {
    const std::string& a = m_argv[i];
    bool flag = !a.empty() && a[0] == '-';
    info.ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag, i + 1 == m_argv.size());
  }
}

// For FileNew, a handler routed for ID_FILE_NEW is tried before OnFileNew; success means a main
// window exists afterwards.
BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr)) OnFileNew();
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(info.m_strFileName.c_str()) != nullptr;
    default:
      return TRUE;
  }
}

void CWinApp::SetRegistryKey(const std::string& key) {
  m_pszRegistryKey = key;
  // The profile name defaults to the application name: key "Firma" and name "EDIT" give
  // <config>/Firma/EDIT.ini.
  if (m_pszProfileName.empty()) m_pszProfileName = m_pszAppName;
  profile_ = std::make_unique<IniProfile>(profilePath());
  // After a failed load the profile is empty, and a later Save replaces the file with what it then
  // holds.
  if (!profile_->Load()) Trace("profile: cannot read " + profile_->path());
}

std::string CWinApp::profilePath() const {
  if (m_pszRegistryKey.empty()) return "";
  return ConfigHome() + "/" + m_pszRegistryKey + "/" + (m_pszProfileName.empty() ? "app" : m_pszProfileName) + ".ini";
}

// Each call starts a new list; without a profile it stays empty.
void CWinApp::LoadStdProfileSettings(UINT mruCount) {
  mru_ = std::make_unique<CRecentFileList>(static_cast<int>(mruCount));
  if (profile_) mru_->ReadList(profile_->Section("Recent File List"));
}

void CWinApp::SaveStdProfileSettings() {
  if (!profile_) return;
  // The whole section is replaced, so entries dropped from the list also leave the file.
  if (mru_) profile_->ReplaceSection("Recent File List", mru_->WriteList());
  if (!profile_->Save()) Trace("profile: cannot write " + profile_->path());
}

std::string CWinApp::GetProfileString(const std::string& section, const std::string& key, const std::string& def) {
  return profile_ ? profile_->Get(section, key, def) : def;
}

// Every write saves the whole profile; when only the save fails, the value stays in memory and
// FALSE is returned.
BOOL CWinApp::WriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
  if (!profile_ || !profile_->Set(section, key, value)) return FALSE;
  return profile_->Save() ? TRUE : FALSE;
}

// A text that is not a number yields 0, not def; a negative number wraps around as UINT.
UINT CWinApp::GetProfileInt(const std::string& section, const std::string& key, int def) {
  std::string v = GetProfileString(section, key, "");
  if (v.empty()) return static_cast<UINT>(def);
  return static_cast<UINT>(std::strtol(v.c_str(), nullptr, 10));
}

BOOL CWinApp::WriteProfileInt(const std::string& section, const std::string& key, int value) {
  return WriteProfileString(section, key, std::to_string(value));
}

void CWinApp::AddToRecentFileList(const std::string& path) {
  if (mru_) mru_->Add(path);
}

// LoadTemplate runs before the template joins the list, which holds it from then on.
void CWinApp::AddDocTemplate(CDocTemplate* tmpl) {
  tmpl->LoadTemplate();
  templates_.emplace_back(tmpl);
}

// The template with the highest positive match wins, the earlier one on a tie; if every match is
// zero, none is chosen.
CDocument* CWinApp::OpenDocumentFile(const char* path) {
  CDocTemplate* best = nullptr;
  int bestMatch = 0;
  for (auto& t : templates_) {
    int m = t->MatchDocType(path ? path : "");
    if (m > bestMatch) {
      bestMatch = m;
      best = t.get();
    }
  }
  if (!best) {
    AfxMessageBox("Es gibt keine Dokumentvorlage.", MB_OK | MB_ICONSTOP);
    return nullptr;
  }
  return best->OpenDocumentFile(path);
}

void CWinApp::CloseAllDocuments(BOOL endSession) {
  for (auto& t : templates_) t->CloseAllDocuments(endSession);
}

// Stops at the first template that refuses, leaving later ones unasked.
BOOL CWinApp::SaveAllModified() {
  for (auto& t : templates_)
    if (!t->SaveAllModified()) return FALSE;
  return TRUE;
}

// The filter is the template's filter name, or "*" plus its extension when the name is empty; only
// the peer receives it.
BOOL CWinApp::DoPromptFileName(std::string& path, UINT, BOOL openDialog, CDocTemplate* tmpl) {
  std::string filter;
  if (tmpl) {
    std::string name, ext;
    tmpl->GetDocString(name, CDocTemplate::filterName);
    tmpl->GetDocString(ext, CDocTemplate::filterExt);
    filter = name.empty() ? "*" + ext : name;
  }
  // A dialog script takes precedence over the peer; with neither, the prompt fails.
  if (DialogScript* s = DialogScript::current()) return s->runFileDialog(openDialog != 0, &path) ? TRUE : FALSE;
  if (Peer* p = GetPeer()) return p->fileDialog(openDialog != 0, &path, filter, m_pMainWnd) ? TRUE : FALSE;
  return FALSE;
}

void CWinApp::OnFileNew() {
  if (templates_.empty()) {
    AfxMessageBox("Es gibt keine Dokumentvorlage.", MB_OK | MB_ICONSTOP);
    return;
  }
  templates_.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
  std::string path;
  if (!DoPromptFileName(path, 0, TRUE, nullptr)) return;
  OpenDocumentFile(path.c_str());
}

void CWinApp::OnAppExit() {
  if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

bool CWinApp::OnOpenRecentFile(UINT id) {
  // The offset from the first id is the list index: ID_FILE_MRU_FILE1 + 2 opens the third entry.
  int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
  // False only when there is no such entry; a failed open still counts as handled.
  if (!mru_ || index < 0 || index >= mru_->count()) return false;
  std::string path = (*mru_)[index];
  // A file that cannot be opened leaves the list.
  if (!OpenDocumentFile(path.c_str())) {
    // The entry is looked up again by path instead of reusing `index`, so it is removed wherever
    // it now stands.
    for (int i = 0; i < mru_->count(); ++i)
      if ((*mru_)[i] == path) {
        mru_->Remove(i);
        break;
      }
  }
  return true;
}

void CWinApp::OnOpenRecentFileId(UINT id) { OnOpenRecentFile(id); }

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* ui) {
  if (!mru_) {
    ui->Enable(FALSE);
    return;
  }
  // On a menu the items are rebuilt; only the empty list's placeholder is disabled.
  if (ui->m_pMenu) {
    mru_->UpdateMenu(ui->m_pMenu);
    if (mru_->count() == 0) ui->Enable(FALSE);
    return;
  }
  ui->Enable(mru_->count() > 0);
}

BOOL CWinApp::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  return CCmdTarget::OnCmdMsg(id, code, extra, info);
}

// Returning FALSE asks for no further idle time.
BOOL CWinApp::OnIdle(long) {
  if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) frame->OnIdleUpdateCmdUI();
  FlushDeferredDeletes();
  return FALSE;
}

int CWinApp::ExitInstance() {
  SaveStdProfileSettings();
  return m_nExitCode;
}

int CWinApp::Run() {
  if (Peer* p = GetPeer()) {
    m_nExitCode = p->runLoop();
    return ExitInstance();
  }
  // Headless: deliver what is queued, give idle time, stop when nothing can happen any more.
  for (;;) {
    PumpMessages();
    int code = 0;
    if (quitPosted(&code)) {
      m_nExitCode = code;
      break;
    }
    OnIdle(0);
    PumpMessages();
    if (quitPosted(&code)) {
      m_nExitCode = code;
      break;
    }
    if (!m_pMainWnd) break;
    break;  // no input source without a peer
  }
  return ExitInstance();
}

int RunApplication(CWinApp& app, int argc, char** argv) {
  // The executable's last path component names it; the help file is the same path with ".HLP", so
  // "/opt/bin/edit" gives "/opt/bin/edit.HLP".
  std::string exe = argc > 0 && argv[0] ? argv[0] : "";
  app.m_pszExeName = std::filesystem::path(exe).filename().string();
  if (app.m_pszAppName.empty()) app.m_pszAppName = app.m_pszExeName;
  std::filesystem::path helpPath(exe);
  helpPath.replace_extension(".HLP");
  app.m_pszHelpFilePath = helpPath.string();
  app.m_argv.clear();
  for (int i = 1; i < argc; ++i) app.m_argv.emplace_back(argv[i] ? argv[i] : "");
  // Cleared so a quit posted earlier does not end this run at once.
  clearQuit();
  // After a failed start the main window is destroyed and pending deletes are flushed before
  // ExitInstance, which still saves the profile settings.
  if (!app.InitInstance()) {
    if (app.m_pMainWnd) app.m_pMainWnd->DestroyWindow();
    FlushDeferredDeletes();
    int code = app.ExitInstance();
    return code;
  }
  int code = app.Run();
  FlushDeferredDeletes();
  return code;
}

// Without a main window, a temporary CWnd with no handle shows the box.
int AfxMessageBox(const std::string& text, UINT type) {
  return AfxGetMainWnd() ? AfxGetMainWnd()->MessageBox(text, AfxGetAppName(), type)
                         : CWnd().MessageBox(text, AfxGetAppName(), type);
}

// A dialog script answers first, then the peer, and stderr is the last resort.
int CWnd::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  int result = 0;
  if (DialogScript* s = DialogScript::current())
    if (s->runMessageBox(text, caption, type, &result)) return result;
  if (Peer* p = GetPeer()) return p->messageBox(m_hWnd ? this : nullptr, text, caption, type);
  // No toolkit to show it: a line on stderr, led by the program's name where the box has no title.
  std::fprintf(stderr, "%s: %s\n", caption.empty() ? program_invocation_short_name : caption.c_str(), text.c_str());
  // The low four bits choose the buttons; headless, a yes/no question is answered IDNO and
  // anything else IDOK, so nothing is ever confirmed.
  UINT kind = type & 0xF;
  return kind == MB_YESNO || kind == MB_YESNOCANCEL ? IDNO : IDOK;
}

void SetHelpHook(HelpHook hook) { g_help = hook; }

// The hook receives the help file, command and data unchanged.
void CallHelp(const std::string& helpFile, UINT cmd, DWORD data) {
  if (g_help) {
    g_help(helpFile, cmd, data);
    return;
  }
  Trace("help: no help viewer for " + helpFile);
}

}  // namespace platform::windows
