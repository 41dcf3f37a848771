/*
 * Builds an installation in a scratch folder and runs the shell on it, either inside this process
 * or as a child executable, then collects what the scripted screen wrote. Installation writes the
 * indexed record files and SUITE.CFG; runInProcess and ShellOnScreen hold the process-wide turn
 * mutex for the whole run, switch directory and environment, reset the screen run time and restore
 * the directory afterwards. Each run takes a fresh number from runCounter, so its script,
 * transcript and console files never collide with another run's. runExecutable takes no turn,
 * because its directory and environment changes happen in the child's command line.
 */
#include "menu/shell/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/files/keydef.h"
#include "platform/runtime/call.h"
#include "platform/runtime/services.h"
#include "platform/screen/dsgrun.h"
#include "platform/suite/suite.h"

namespace menu::shell::testing {

namespace fs = std::filesystem;
using namespace tools::installation;

namespace {

// A file that cannot be opened yields an empty string, so a run that wrote no transcript reads as
// "".
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
}

std::string currentDir() {
  std::error_code ec;
  // The error-code overload returns an empty path instead of throwing when the directory cannot be
  // read.
  return fs::current_path(ec).string();
}

// Numbers the script, transcript and console files of the runs; runs of two threads get their own.
std::atomic<int> runCounter{0};

// An in-process run changes the process' directory, its environment and the screen run time:
// such runs take turns, across threads.
std::mutex& inProcessTurn() {
  static std::mutex m;
  return m;
}

// Programs that stay loaded after a run; unloaded so that the next run starts afresh.
void unloadLeftovers() {
  for (const char* name : {"PX00", "UX01L", "PM3G", "U001", "U007", "U009", "UM21", "UM30", "U000"})
    platform::runtime::unloadProgram(name);
}

// The shells of the tests stop by this exception.
[[noreturn]] void throwStopped(std::int64_t returnCode) { throw ShellStopped{returnCode}; }

}  // namespace

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  // The search resumes one byte after each hit, so overlapping hits count: "aaa" holds "aa" twice;
  // an empty needle matches at every position, giving size + 1.
  for (auto pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1)) ++n;
  return n;
}

void prepareProcess(const ShellBuild& build) {
  ::setenv("TARMIK_PROGRAM_PATH", TARMIK_PROGRAM_DIR, 1);
  ::unsetenv("TARMIK_SCREEN_SIZE");
  platform::screen::registerDsgrun(*build.layouts->dialogData);
}

ExclusiveHold::ExclusiveHold(const std::string& path, std::size_t recordLength, std::size_t keyLength)
    : area_(recordLength, ' ') {
  using namespace platform::files;
  // One key, starting at byte 0 of the record and keyLength bytes long; area_ is the record
  // buffer, filled with spaces.
  keys_ = buildKeyDefinitionBlock({KeyDef{{0, static_cast<std::uint32_t>(keyLength)}}});
  fcb_ = indexedFile(path, area_, keys_.data());
  // The lock mode must be set before the open, so that the open itself asks for exclusive use; a
  // failed open shows only in FCBStatus, which held() reads.
  fcb_.FCBLockMode = LOCK_EXCLUSIVE;
  EXTFH(FH_OPEN_I_O, fcb_);
}

ExclusiveHold::~ExclusiveHold() { platform::files::EXTFH(platform::files::FH_CLOSE, fcb_); }

bool ExclusiveHold::held() const { return records::isOk(fcb_.FCBStatus); }

Installation::Installation() : folder_("tarmik-shell"), dir_(folder_.path().string()) {
  settings_ = demoSettings();
  settings_["version_text"] = "034 - ";
  settings_["entry.box"] = "0";
  writeSettings();
  setUsers(demoUsers());
  setSystemLock('N');
  setMenu({});
  setRights({});
}

Installation::~Installation() = default;

void Installation::writeSettings() { platform::suite::Settings::write(path("SUITE.CFG"), settings_); }

void Installation::setting(const std::string& key, const std::string& value) {
  settings_[key] = value;
  writeSettings();
}

void Installation::setMenu(std::vector<RecordBytes> entries) {
  entries.push_back(menuHeader("034 - "));
  writeIndexedFile(path("FX01.DAT"), 58, 6, entries);
}

void Installation::setRights(const std::vector<RecordBytes>& rights) {
  writeIndexedFile(path("FX02.DAT"), 35, 17, rights);
}

void Installation::setUsers(const std::vector<User>& users) {
  std::vector<RecordBytes> recs;
  for (const auto& u : users) recs.push_back(userRecord(u));
  writeIndexedFile(path("FX00.DAT"), 210, 12, recs);
}

void Installation::setSystemLock(char flag) { writeIndexedFile(path("FT00.DAT"), 200, 5, {systemRecord(flag)}); }

void Installation::removeFile(const std::string& file) {
  std::error_code ec;
  // The file and its -wal and -shm companions are removed; the error code is ignored, so missing
  // ones are not an error.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path(file + suffix), ec);
}

std::vector<RecordBytes> Installation::records(const std::string& file) const {
  return readIndexedFile(path(file));
}

char Installation::inMenuFlag(int client, const std::string& userId) const {
  // A user is found when a record begins with the key built from the client and the 10-character
  // padded id; the first such record's byte 15 is returned.
  auto key = records::userKey(client, platform::suite::userKeyOf(platform::suite::pad(userId, 10)));
  for (const auto& r : records("FX00.DAT"))
    if (std::equal(key.begin(), key.end(), r.begin())) return static_cast<char>(r[15]);
  return '?';
}

char Installation::systemLockFlag() const {
  auto recs = records("FT00.DAT");
  // Only the first record is read; its byte 160 holds the flag.
  return recs.empty() ? '?' : static_cast<char>(recs.front()[160]);
}

std::string Installation::suiteLog() const { return readFile(logPath()); }
std::string Installation::profiles() const { return readFile(path("U009PROF.DAT")); }

ShellRun runInProcess(const ShellBuild& build, Installation& inst, const std::string& commandLine,
                 const std::string& script, const std::function<void(Shell&)>& before) {
  // The lock is held until return, covering the directory restore and the transcript read.
  std::lock_guard turn(inProcessTurn());
  prepareProcess(build);
  ShellRun run;
  std::string cwd = currentDir();
  fs::current_path(inst.dir());
  std::string n = std::to_string(++runCounter);
  std::string scriptPath = inst.path("script" + n + ".txt");
  std::string transcriptPath = inst.path("transcript" + n + ".txt");
  // The screen reads its keys from the script and writes the transcript through the variables
  // below; the session user, suite data and profile variables are cleared so that values set by a
  // ShellOnScreen do not carry over.
  writeFile(scriptPath, script);
  ::setenv("TARMIK_SCREEN_SCRIPT", scriptPath.c_str(), 1);
  ::setenv("TARMIK_SCREEN_TRANSCRIPT", transcriptPath.c_str(), 1);
  ::setenv("TARMIK_SUITE_LOG", inst.logPath().c_str(), 1);
  ::unsetenv(platform::suite::kSessionUserVariable);
  ::unsetenv("TARMIK_SUITE_DATA");
  ::unsetenv("TARMIK_SUITE_PROFILE_TOLD");
  unloadLeftovers();
  const char* argv[] = {"tarmik", commandLine.c_str()};
  // With an empty command line argc is 1 and only the program name is passed; otherwise the whole
  // command line is a single argument, not split on spaces.
  platform::runtime::setCommandLine(commandLine.empty() ? 1 : 2, argv);
  platform::runtime::clearServiceLog();
  {
    // The shell lives in this block so that it is destroyed before the screen reset and the
    // directory restore; if ShellMain returns without stopping, stopped stays false and returnCode
    // 0.
    Shell shell(build, throwStopped);
    if (before) before(shell);
    try {
      shell.ShellMain();
    } catch (const ShellStopped& s) {
      run.stopped = true;
      run.returnCode = s.returnCode;
    }
  }
  platform::screen::testing::reset();
  fs::current_path(cwd);
  run.transcript = readFile(transcriptPath);
  return run;
}

ShellOnScreen::ShellOnScreen(const ShellBuild& build, Installation& inst, const std::string& script,
                             const std::string& userId, char level, int client)
    : turn_(inProcessTurn()) {
  prepareProcess(build);
  cwd_ = currentDir();
  fs::current_path(inst.dir());
  std::string n = std::to_string(++runCounter);
  std::string scriptPath = inst.path("script" + n + ".txt");
  transcriptPath_ = inst.path("transcript" + n + ".txt");
  writeFile(scriptPath, script);
  ::setenv("TARMIK_SCREEN_SCRIPT", scriptPath.c_str(), 1);
  ::setenv("TARMIK_SCREEN_TRANSCRIPT", transcriptPath_.c_str(), 1);
  ::setenv("TARMIK_SUITE_LOG", inst.logPath().c_str(), 1);
  // Unlike runInProcess, the session user and the suite data folder are set, as a started session
  // would have them.
  platform::suite::setSessionUser(userId);
  ::setenv("TARMIK_SUITE_DATA", inst.dir().c_str(), 1);
  ::unsetenv("TARMIK_SUITE_PROFILE_TOLD");
  unloadLeftovers();
  platform::runtime::clearServiceLog();
  shell_ = std::make_unique<Shell>(build, throwStopped);
  peer_ = std::make_unique<ShellPeer>(*shell_);
  ShellPeer& s = *peer_;
  // What the start program would have filled.
  const auto& L = s.area();
  records::setText(s.common(), L.UserId, userId);
  records::setPacked(s.common(), L.ClientCode, client);
  s.common()[L.UserLevel.offset] = static_cast<std::uint8_t>(level);
  records::setText(s.common(), L.InstallationType, "TARMIK");
  records::setText(s.common(), L.WorkDirectory, inst.dir());
  records::setText(s.common(), L.TodayDate, "261217");
  // Keys 1 and 10 both map to 10 and the others to themselves, giving the bytes 10, 2, 3, 4, 5, 6,
  // 7, 8, 9, 10.
  for (int key = 1; key <= 10; ++key)
    s.common()[L.FunctionKeyMap.offset + key - 1] = static_cast<std::uint8_t>(key == 1 || key == 10 ? 10 : key);
  // The dialog control and data are initialised before the screenset starts, and RunProcedure runs
  // only after that, leaving the screen ready for single procedures.
  s.screen().InitDialogControl();
  s.screen().InitDialogData();
  s.screen().StartScreenset();
  s.screen().RunProcedure();
}

ShellOnScreen::~ShellOnScreen() {
  // The peer refers to the shell, so it goes first; the screen is reset only after both are gone.
  peer_.reset();
  shell_.reset();
  platform::screen::testing::reset();
  unloadLeftovers();
  std::error_code ec;
  // The error-code form keeps the destructor from throwing when the old directory cannot be
  // entered.
  fs::current_path(cwd_, ec);
}

std::string ShellOnScreen::transcript() const { return readFile(transcriptPath_); }

ShellRun runExecutable(const std::string& binary, Installation& inst, const std::string& args,
                  const std::string& script, int timeoutSeconds, const std::string& extraEnv) {
  ShellRun run;
  std::string n = std::to_string(++runCounter);
  std::string scriptPath = inst.path("script" + n + ".txt");
  std::string transcriptPath = inst.path("transcript" + n + ".txt");
  std::string consolePath = inst.path("console" + n + ".txt");
  writeFile(scriptPath, script);
  // Paths are single-quoted; extraEnv is inserted as is, so it must be ready-made VAR=value
  // assignments; standard input is empty, standard error goes to the console file and standard
  // output is dropped.
  std::string cmd = "cd '" + inst.dir() + "' && env -u " + platform::suite::kSessionUserVariable +
                    " -u TARMIK_SUITE_DATA -u TARMIK_SUITE_PROFILE_TOLD TARMIK_SCREEN_SCRIPT='" +
                    scriptPath + "' TARMIK_SCREEN_TRANSCRIPT='" + transcriptPath +
                    "' TARMIK_SUITE_LOG='" + inst.logPath() + "' TARMIK_PROGRAM_PATH='" +
                    TARMIK_PROGRAM_DIR + "' " + extraEnv + " timeout " + std::to_string(timeoutSeconds) +
                    " '" + binary + "' " + args + " </dev/null 2>'" + consolePath + "' >/dev/null";
  int status = std::system(cmd.c_str());
  // std::system reports the status of the sh running the line, so returnCode is the exit status of
  // its last command, the timeout call; it is -1 only when sh did not exit normally.
  run.stopped = WIFEXITED(status);
  run.returnCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.transcript = readFile(transcriptPath);
  run.console = readFile(consolePath);
  return run;
}

}  // namespace menu::shell::testing
