/*
 * Resolves a program name to an entry point and calls it with the caller's record pointers.
 * callProgram first checks the name, then, under the registry lock, looks in the linked table,
 * then in the cache of loaded libraries, and finally searches programPath for NAME.so through
 * loadShared, caching a library it finds. The lock is released before the entry runs.
 * unloadProgram either runs a linked program's onUnload hook or closes the library and drops it
 * from the cache. Each lookup miss, call and unload is written to the service log.
 */
#include "platform/runtime/call.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/runtime/console.h"
#include "platform/runtime/services.h"
#include "platform/runtime/stop.h"
#include "records/field.h"

namespace platform::runtime {

namespace {

// called is set by each call and cleared by each unload; onUnload runs only while it is set, and
// isLoaded reports it for linked programs.
struct Linked {
  ProgramEntry entry = nullptr;
  void (*onUnload)() = nullptr;
  bool called = false;
};

// A cached library: the handle for dlclose, the resolved entry, and the file path, which
// unloadProgram uses to ask the loader whether the library stayed in memory.
struct Loaded {
  void* handle = nullptr;
  ProgramEntry entry = nullptr;
  std::string file;
};

struct Registry {
  std::recursive_mutex mu;  // a program may call another by name
  std::map<std::string, Linked> linked;
  std::map<std::string, Loaded> loaded;
};

// A function-local static, so the registry is built on first use, whatever order other static
// objects are initialised in.
Registry& registry() {
  static Registry r;
  return r;
}

// The folder the process started in: relative folders of the program path are taken from there,
// so they keep meaning the same after the programs change the current directory.
const std::string& startDirectory() {
  static const std::string dir = [] {
    char buf[PATH_MAX];
    return std::string(::getcwd(buf, sizeof buf) ? buf : "/");
  }();
  return dir;
}
// Computes startDirectory during static initialisation, before any program can change directory;
// otherwise a first programPath call after a chdir would anchor relative folders there.
[[maybe_unused]] const std::string& g_startDirectoryAtLoad = startDirectory();

std::string executableFolder() {
  char buf[PATH_MAX];
  // readlink adds no NUL, so one byte is held back and n gives the length; a failure gives an
  // empty folder, which programPath takes as no default folder.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isFolder(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Finds and loads NAME.so; nullptr entry when it is not there or cannot be loaded.
Loaded loadShared(const std::string& name) {
  // Folders are tried in order and the first regular file NAME.so wins; a file that fails to open
  // or lacks its entry symbol ends the search instead of trying later folders.
  for (const std::string& folder : programPath()) {
    std::string file = folder + "/" + name + ".so";
    if (!isFile(file)) continue;
    // RTLD_NOW resolves every symbol at load, so a missing dependency is reported here rather than
    // during a call; RTLD_LOCAL keeps the library's symbols out of later lookups by other
    // libraries.
    void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      logService("LOADERROR " + name + " " + ::dlerror());
      return {};
    }
    // The entry symbol carries exactly the program's name, already limited by the name check to
    // A-Z and 0-9.
    auto entry = reinterpret_cast<ProgramEntry>(::dlsym(h, name.c_str()));
    if (!entry) {
      logService("LOADERROR " + name + " no entry " + name);
      ::dlclose(h);
      return {};
    }
    return {h, entry, file};
  }
  return {};
}

[[noreturn]] void stopNotFound(const std::string& shown) {
  runStopHooks();  // the terminal back first, so the line is readable
  consoleShowText("Programm " + shown + " kann nicht geladen werden - Abbruch");
  consoleNewLine();
  stopRun(kExitProgramNotFound);
}

}  // namespace

// Only trailing blanks and NULs go: "PX01\0\0 " gives "PX01", while a leading or inner blank stays
// and then fails the character test. The character rule also keeps slashes, dots and lower case
// out of the file name that loadShared builds.
std::string checkedProgramName(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  if (name.empty() || name.size() > 10) return {};
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return {};
  return std::string(name);
}

std::vector<std::string> programPath() {
  std::vector<std::string> folders;
  // A variable that is set but empty counts as unset. Example: "/a/b::rel/progs:" gives "/a/b" and
  // startDirectory() + "/rel/progs"; the empty pieces between and after the colons are skipped.
  if (const char* setting = std::getenv("TARMIK_PROGRAM_PATH"); setting && *setting) {
    std::string_view s(setting);
    while (!s.empty()) {
      auto colon = s.find(':');
      std::string part(s.substr(0, colon));
      if (!part.empty()) folders.push_back(part[0] == '/' ? part : startDirectory() + "/" + part);
      if (colon == std::string_view::npos) break;
      s.remove_prefix(colon + 1);
    }
    return folders;
  }
  std::string exe = executableFolder();
  if (exe.empty()) return folders;
  // exe is the executable's folder, and cutting its last part gives the parent: for /x/bin the
  // candidate is /x/programs, taken only when it is a folder, else /x/bin itself.
  auto slash = exe.rfind('/');
  std::string beside = (slash == std::string::npos ? exe : exe.substr(0, slash)) + "/programs";
  folders.push_back(isFolder(beside) ? beside : exe);
  return folders;
}

void registerLinkedProgram(std::string_view name, ProgramEntry entry) {
  registerLinkedProgram(name, entry, nullptr);
}

void registerLinkedProgram(std::string_view name, ProgramEntry entry, void (*onUnload)()) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  if (!entry)
    r.linked.erase(std::string(name));
  else
    r.linked[std::string(name)] = Linked{entry, onUnload, false};
}

CallResult callProgram(std::string_view name, std::initializer_list<std::uint8_t*> params,
                       NotFound mode) {
  return callProgram(name, std::vector<std::uint8_t*>(params), mode);
}

CallResult callProgram(std::string_view rawName, const std::vector<std::uint8_t*>& params,
                       NotFound mode) {
  std::string name = checkedProgramName(rawName);
  ProgramEntry entry = nullptr;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    // A rejected name leaves entry null and reaches the not-found path without touching the tables
    // or the file system.
    if (!name.empty()) {
      if (auto it = r.linked.find(name); it != r.linked.end()) {
        entry = it->second.entry;
        // A linked program shadows a library of the same name, even one already in the loaded
        // cache.
        it->second.called = true;
      } else if (auto lt = r.loaded.find(name); lt != r.loaded.end()) {
        entry = lt->second.entry;
      } else if (Loaded l = loadShared(name); l.entry) {
        r.loaded[name] = l;
        entry = l.entry;
      }
    }
  }
  // For a rejected name the raw bytes are shown quoted through records::printable, so blanks, NULs
  // or control bytes stay visible in the log and in the stop line.
  std::string shown = name.empty()
      ? "\"" + records::printable(records::ConstBytes(
                   reinterpret_cast<const std::uint8_t*>(rawName.data()), rawName.size())) + "\""
      : name;
  if (!entry) {
    logService("NOTFOUND " + shown);
    if (mode == NotFound::Stop) stopNotFound(shown);
    return {false, 0};
  }
  logService("CALL " + name);
  // The entry takes a non-const pointer array, so the pointer list is copied; the records they
  // point to are still the caller's and the program may change them.
  std::vector<std::uint8_t*> args(params);
  int rc = entry(static_cast<int>(args.size()), args.data());
  return {true, rc};
}

void unloadProgram(std::string_view rawName) {
  std::string name = checkedProgramName(rawName);
  if (name.empty()) return;
  logService("UNLOAD " + name);
  void (*onUnload)() = nullptr;
  void* handle = nullptr;
  std::string file;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    if (auto it = r.linked.find(name); it != r.linked.end()) {
      // The hook is read under the lock but run after it is released; clearing called makes a
      // second unload with no call in between do nothing.
      if (it->second.called) onUnload = it->second.onUnload;
      it->second.called = false;
    } else if (auto lt = r.loaded.find(name); lt != r.loaded.end()) {
      handle = lt->second.handle;
      file = lt->second.file;
      r.loaded.erase(lt);
    }
  }
  if (onUnload) onUnload();
  if (handle) {
    ::dlclose(handle);
    // A library that the loader keeps in memory (unique symbols of C++ code built without
    // -fno-gnu-unique) would start its next call with old storage: say so in the log.
    if (void* still = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      ::dlclose(still);
      logService("UNLOADKEPT " + name);
    }
  }
}

bool isLoaded(std::string_view rawName) {
  std::string name = checkedProgramName(rawName);
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  // A linked program counts only after a call since its registration or last unload; a library
  // counts while it is in the cache.
  if (auto it = r.linked.find(name); it != r.linked.end()) return it->second.called;
  return r.loaded.count(name) > 0;
}

}  // namespace platform::runtime
