// Call by name.
//
// A program is found first among those linked into the executable (registerLinkedProgram), else as
// a shared library NAME.so in the folders of the program path. Its one C entry point has the
// program's name and the signature `int NAME(int count, std::uint8_t** params)`: the parameters are
// the caller's records, by reference. A loaded program stays loaded until unloadProgram, so the next
// call after an unload starts with fresh storage.
//
//   auto r = callProgram("U001", {codeRequest.data()}, NotFound::Detect);
//   if (!r.found) ...
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform::runtime {

using ProgramEntry = int (*)(int count, std::uint8_t** params);

enum class NotFound {
  Detect,  // the caller learns that the program is missing
  Stop,    // one line on the console, cleanup, and the process stops with a non-zero code
};

struct CallResult {
  bool found = false;
  int returnCode = 0;
};

// `name` may be blank-padded (as in a record); trailing blanks are dropped. A name that is not
// 1 to 10 characters of A-Z and 0-9 is never looked up: it is not found.
CallResult callProgram(std::string_view name, std::initializer_list<std::uint8_t*> params,
                       NotFound mode = NotFound::Detect);
CallResult callProgram(std::string_view name, const std::vector<std::uint8_t*>& params,
                       NotFound mode = NotFound::Detect);
void unloadProgram(std::string_view name);  // nothing happens for a name that is not loaded

void registerLinkedProgram(std::string_view name, ProgramEntry entry);  // nullptr: takes it out
// A linked program with storage of its own: `onUnload` runs when it is unloaded after a call, so
// that its next call starts afresh.
void registerLinkedProgram(std::string_view name, ProgramEntry entry, void (*onUnload)());

// The name as looked up (trailing blanks and NULs dropped), or "" when it is not 1 to 10
// characters of A-Z and 0-9.
std::string checkedProgramName(std::string_view name);
bool isLoaded(std::string_view name);  // called and not unloaded since (linked or NAME.so)

// The exit code of a stop for a missing program.
inline constexpr int kExitProgramNotFound = 173;

// The folders searched for NAME.so: the setting TARMIK_PROGRAM_PATH (folders joined by ':'), else
// the folder "programs" beside the executable's folder, else the executable's own folder.
std::vector<std::string> programPath();

}  // namespace platform::runtime
