// The small run-time services of the vendor-run-time programs: command line, time of day, current
// directory, the code-page conversion of a field, library loads and the key and mouse
// configuration routine x"AF".
//
// Library loads and x"AF" calls do nothing on this system; they are recorded in the service log,
// which tests read. Every text in a field is code page 850, blank-padded.
//
//   platform::runtime::setCommandLine(argc, argv);        // once, in main
//   std::string cl = platform::runtime::commandLine(20);  // "ANNA X              "
//   platform::runtime::changeDirectory(workDirectoryField);
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::runtime {

// --- command line ---------------------------------------------------------------------------
// Keeps the program's arguments (argv[1..]) joined by single blanks.
void setCommandLine(int argc, const char* const* argv);
// The command line in code page 850 (the arguments are UTF-8; a character without a cp850 form
// becomes '?'), cut or blank-padded to `width` characters. It arrives converted already: a
// further toOemCodePage on it would spoil its umlauts.
std::string commandLine(std::size_t width = 20);

// --- time of day ------------------------------------------------------------------------------
// Eight digits HHMMSSCC (hundredths), local time.
std::string timeOfDay();
// Test hook: the clock gives the time as "HHMMSSCC"; an empty function puts the real clock back.
void setClock(std::function<std::string()> clock);

// --- current directory ------------------------------------------------------------------------
// Writes the current directory (converted to cp850) into `field`, blank-padded; the caller
// passes the part of its field that may be filled (the shell: 200 of its 250 characters).
// Returns 0, or the system's error number when it does not fit or cannot be read (field blank).
int currentDirectory(std::span<std::uint8_t> field);
// Changes to the directory named by `field` (cp850) without its trailing blanks and NULs.
// Returns 0 on success, else the system's error number; a blank name is an error (ENOENT).
int changeDirectory(std::span<const std::uint8_t> field);

// --- code page --------------------------------------------------------------------------------
// Converts the system's text (UTF-8) in `field` in place to code page 850, blank-padded;
// characters without a cp850 form become '?'. Returns 0.
int toOemCodePage(std::span<std::uint8_t> field);

// --- library loads and x"AF" --------------------------------------------------------------------
// Records "LOAD <name>"; returns 0.
int loadLibrary(std::string_view name);
// Records "AF <function> <parameter bytes in hex>"; returns 0.
int configureKeys(std::uint8_t function, std::span<const std::uint8_t> parameter);

// The service log: one line per recorded call, oldest first (also library loads and unloads of
// call by name: "CALL NAME", "UNLOAD NAME", "NOTFOUND NAME").
std::vector<std::string> serviceLog();
void clearServiceLog();
void logService(std::string line);

}  // namespace platform::runtime
