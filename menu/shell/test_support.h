// Fixtures of the shell's tests: an installation in a temporary folder (the four record files,
// the stand-ins' settings) and a run of the shell on it through the scripted screen, either in
// this process (the shell's stop becomes an exception) or as the real executable.
//
// The runs may be started from several threads: executable runs go side by side, each with files
// of its own; in-process runs (runInProcess, a ShellOnScreen for its life) change the process'
// directory and environment, so they take turns (a thread must not start one while it holds a
// ShellOnScreen).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "menu/shell/shell.h"
#include "menu/shell/shell_peer.h"
#include "testing/scratch_folder.h"
#include "tools/installation/installation_files.h"

namespace menu::shell::testing {

using tools::installation::RecordBytes;
using tools::installation::User;

// Thrown by the shell's stopper in tests.
struct ShellStopped {
  std::int64_t returnCode;
};

class Installation {
 public:
  // Users ADMIN (M), HANNA (H), NORA and NIKO (N) of client 1, OTTO (N) of client 2; system open;
  // an empty menu with a header stamp equal to the version text that PX00 is told to set, so
  // the updater does not run; no rights; boxes of the stand-ins off.
  Installation();
  ~Installation();

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& file) const { return dir_ + "/" + file; }

  void setMenu(std::vector<RecordBytes> entries);  // the header is added
  void setRights(const std::vector<RecordBytes>& rights);
  void setUsers(const std::vector<User>& users);
  void setSystemLock(char flag);
  void setting(const std::string& key, const std::string& value);  // SUITE.CFG
  void removeFile(const std::string& file);

  char inMenuFlag(int client, const std::string& userId) const;  // '?' when not found
  char systemLockFlag() const;
  std::vector<RecordBytes> records(const std::string& file) const;
  std::string suiteLog() const;       // the stand-ins' log of calls and unloads
  std::string profiles() const;       // U009's file
  std::string logPath() const { return path("suite.log"); }

 private:
  void writeSettings();
  test_support::ScratchFolder folder_;
  std::string dir_;
  std::map<std::string, std::string> settings_;
};

// The result of one run of the shell.
struct ShellRun {
  bool stopped = false;         // the shell stopped (always, unless the run failed)
  std::int64_t returnCode = 0;  // in-process: the return code at the stop; executable: exit code
  std::string transcript;       // the scripted screen's transcript
  std::string console;          // executable runs: what it wrote on standard error
};

// Runs ShellMain of `build` in this process, in the installation's folder, with `commandLine`
// and the key script `script`. `before` may adjust the shell before it starts.
ShellRun runInProcess(const ShellBuild& build, Installation& inst, const std::string& commandLine,
                 const std::string& script,
                 const std::function<void(Shell&)>& before = {});

// A shell of `build` whose screenset is started (scripted, with `script`) in the installation's
// folder, for tests of single procedures, which they reach through shell(). Its stop throws
// ShellStopped.
class ShellOnScreen {
 public:
  ShellOnScreen(const ShellBuild& build, Installation& inst, const std::string& script,
                const std::string& userId = "NORA", char level = 'N', int client = 1);
  ~ShellOnScreen();
  ShellPeer& shell() { return *peer_; }
  std::string transcript() const;

 private:
  std::unique_lock<std::mutex> turn_;
  std::string cwd_;
  std::string transcriptPath_;
  std::unique_ptr<Shell> shell_;
  std::unique_ptr<ShellPeer> peer_;
};

// Runs the executable `binary` (tarmik or gravil) in the installation's folder with `args` and
// the scripted screen; waits at most `timeoutSeconds`.
ShellRun runExecutable(const std::string& binary, Installation& inst, const std::string& args,
                  const std::string& script, int timeoutSeconds = 60,
                  const std::string& extraEnv = "");

// Holds an indexed file open for exclusive use, as another workstation's reorganisation would.
class ExclusiveHold {
 public:
  ExclusiveHold(const std::string& path, std::size_t recordLength, std::size_t keyLength);
  ~ExclusiveHold();
  bool held() const;

 private:
  std::vector<std::uint8_t> keys_;
  std::vector<std::uint8_t> area_;
  platform::files::FileControlBlock fcb_;
};

// Prepares the process for in-process runs of `build`, as its executable does: the program path,
// the screen run time for the build's data block.
void prepareProcess(const ShellBuild& build);

bool contains(const std::string& haystack, const std::string& needle);
std::size_t count(const std::string& haystack, const std::string& needle);

}  // namespace menu::shell::testing
