// The application object, the command line, the profile and the recent-file list.
//
// A program has one CWinApp (a global object); RunApplication drives it:
//
//   InitInstance()  -- FALSE: ExitInstance() at once, and its code is the exit code
//   Run()           -- the message loop, until the main window is gone or a quit is posted
//   ExitInstance()  -- saves the profile settings; returns the exit code
//
// The command line: only arguments that begin with "-" are switches; the first other argument is
// the file name (an absolute path such as "/home/a/job.kzf" is a file, never a switch). Shell
// commands: FileNew (no file), FileOpen (a file), FileNothing.
//
// The profile is an INI file $XDG_CONFIG_HOME/<registry key>/<profile name>.ini (XDG_CONFIG_HOME
// defaults to ~/.config); SetRegistryKey("Local AppWizard-Generated Applications") chooses the
// folder, the profile name is the application's name. LoadStdProfileSettings(n) reads the
// recent-file list of n entries (section "Recent File List", keys File1..Filen); ExitInstance
// writes it back.
//
// Idle time: after the queue has emptied, OnIdle updates the toolbars of the main window through
// their update handlers.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/cmdtarget.h"
#include "platform/windows/document.h"

namespace platform::windows {

class CWnd;
class CFrameWnd;
class CMenu;

class CCommandLineInfo {
 public:
  enum Shell { FileNew, FileOpen, FilePrint, FileNothing, AppUnregister };
  virtual ~CCommandLineInfo() = default;
  // One argument; `flag` when it began with "-" (the "-" removed), `last` for the last argument.
  virtual void ParseParam(const char* param, BOOL flag, BOOL last);

  Shell m_nShellCommand = FileNew;
  std::string m_strFileName;
  std::vector<std::string> m_switches;
};

// The most recently used files, newest first, at most `size` entries; a path already listed moves
// to the front; a path with a control character (a line break) is not listed.
class CRecentFileList {
 public:
  explicit CRecentFileList(int size) : size_(size) {}
  void Add(const std::string& path);
  void Remove(int index);
  int GetSize() const { return size_; }
  int count() const { return static_cast<int>(files_.size()); }
  const std::string& operator[](int i) const { return files_[i]; }
  const std::vector<std::string>& files() const { return files_; }
  void ReadList(const std::map<std::string, std::string>& section);
  std::map<std::string, std::string> WriteList() const;
  // Puts the list into `menu` in place of the item ID_FILE_MRU_FILE1 (or after the items it put
  // there before): "&1 name" ... ; an empty list leaves one greyed placeholder item.
  void UpdateMenu(CMenu* menu) const;

 private:
  int size_;
  std::vector<std::string> files_;
};

// The INI file of the profile: sections of key=value lines. Read and written whole through the
// door: a new file replaces the old one (its mode kept) only once it is complete and flushed.
class IniProfile {
 public:
  explicit IniProfile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  bool Load();   // false when the file cannot be read (a missing file is an empty profile)
  bool Save() const;
  std::string Get(const std::string& section, const std::string& key, const std::string& def) const;
  // False, and nothing set, for a section, key or value with a control character (a line break
  // would split the file), a key with "=" or an empty key.
  bool Set(const std::string& section, const std::string& key, const std::string& value);
  static bool Storable(const std::string& text);  // no control characters
  std::map<std::string, std::string> Section(const std::string& section) const;
  void ReplaceSection(const std::string& section, std::map<std::string, std::string> values);

 private:
  std::string path_;
  std::map<std::string, std::map<std::string, std::string>> data_;
};

// The folder $XDG_CONFIG_HOME (or ~/.config).
std::string ConfigHome();

class CWinApp : public CCmdTarget {
 public:
  DECLARE_DYNAMIC(CWinApp)
  WIN_DECLARE_MESSAGE_MAP()
  explicit CWinApp(const char* appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance();
  virtual int Run();
  virtual BOOL OnIdle(long count);  // TRUE when it wants more idle time
  BOOL OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

  std::string m_pszAppName;       // the program's name (argv[0] without folder) unless given
  std::string m_pszProfileName;   // the profile's name: the application's name
  std::string m_pszRegistryKey;
  std::string m_pszHelpFilePath;  // the program's path with the extension ".HLP"
  std::string m_pszExeName;
  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = 1;      // the program's own module
  int m_nCmdShow = SW_SHOWNORMAL; // show state the program was started with
  int m_nExitCode = 0;
  std::vector<std::string> m_argv;  // the arguments without the program name

  void ParseCommandLine(CCommandLineInfo& info);
  BOOL ProcessShellCommand(CCommandLineInfo& info);

  void SetRegistryKey(const std::string& key);
  void LoadStdProfileSettings(UINT mruCount = 4);
  void SaveStdProfileSettings();
  std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def = "");
  BOOL WriteProfileString(const std::string& section, const std::string& key, const std::string& value);
  UINT GetProfileInt(const std::string& section, const std::string& key, int def);
  BOOL WriteProfileInt(const std::string& section, const std::string& key, int value);
  std::string profilePath() const;  // empty until SetRegistryKey
  CRecentFileList* recentFiles() const { return mru_.get(); }
  virtual void AddToRecentFileList(const std::string& path);

  void AddDocTemplate(CDocTemplate* tmpl);  // the application owns it
  const std::vector<std::unique_ptr<CDocTemplate>>& docTemplates() const { return templates_; }
  virtual CDocument* OpenDocumentFile(const char* path);
  void CloseAllDocuments(BOOL endSession);
  BOOL SaveAllModified();
  BOOL Enable3dControls() { return TRUE; }  // the toolkit draws controls three-dimensionally

  // Asks for a file name with the file dialog (or the dialog script, dialog.h).
  virtual BOOL DoPromptFileName(std::string& path, UINT titleId, BOOL openDialog, CDocTemplate* tmpl);

  // Default command handlers.
  void OnFileNew();
  void OnFileOpen();
  void OnAppExit();
  bool OnOpenRecentFile(UINT id);
  void OnOpenRecentFileId(UINT id);
  void OnUpdateRecentFileMenu(CCmdUI* ui);
  void OnHelp() {}

  // Runs `app`: the arguments are kept, InitInstance, Run, ExitInstance. Returns the exit code.
  friend int RunApplication(CWinApp& app, int argc, char** argv);

 private:
  std::vector<std::unique_ptr<CDocTemplate>> templates_;
  std::unique_ptr<CRecentFileList> mru_;
  std::unique_ptr<IniProfile> profile_;
};

int RunApplication(CWinApp& app, int argc, char** argv);
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
std::string AfxGetAppName();
// The message box of the application (the dialog script, the peer, or stderr when neither).
int AfxMessageBox(const std::string& text, UINT type = MB_OK);

// What WinHelp does: no help viewer exists, so the default writes one trace line; a program or a
// test may set another.
using HelpHook = void (*)(const std::string& helpFile, UINT cmd, DWORD data);
void SetHelpHook(HelpHook hook);
void CallHelp(const std::string& helpFile, UINT cmd, DWORD data);

}  // namespace platform::windows
