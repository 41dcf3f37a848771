// Shared helpers of the stand-ins for the suite's outside programs (PX00, U001, U009, ...).
//
// The stand-ins are loadable programs like any other. They keep their settings in the text file
// SUITE.CFG of the data folder (the current directory): lines "key = value", '#' starts a comment.
// When the environment names a log file in TARMIK_SUITE_LOG, every stand-in appends one line per
// call and one line when it is unloaded, so that tests can follow what the shell called.
//
//   auto cfg = platform::suite::Settings::load();
//   std::string type = cfg.get("installation_type", "TARMIK");
//   platform::suite::logLine("CALL U007");
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "records/text.h"

namespace platform::suite {

inline constexpr const char* kSettingsFile = "SUITE.CFG";

// The data folder of the installation: the folder in which PX00 identified the user (it sets
// TARMIK_SUITE_DATA), else the current directory. The stand-ins keep their files there, also
// when a program has moved the current directory elsewhere.
std::string dataFolder();

// The user whom PX00 identified (UTF-8), for the stand-ins called after it: U009 keeps the profiles
// under it. It lies in the environment variable kSessionUserVariable, which outlives the unloads
// of the stand-ins; empty until PX00 set it.
inline constexpr const char* kSessionUserVariable = "TARMIK_SUITE_USER";
std::string sessionUser();
void setSessionUser(const std::string& userId);

class Settings {
 public:
  // SUITE.CFG of the data folder (or `path`); no settings when it is missing, a link or not a
  // regular file.
  static Settings load();
  static Settings load(const std::string& path);
  // The value of `key`, or `fallback` when the file does not set it.
  std::string get(const std::string& key, const std::string& fallback = "") const;
  bool has(const std::string& key) const { return values_.count(key) != 0; }

  static Settings parse(std::string_view text);
  // Writes the settings as "key = value" lines (used by the demo generator), replacing the file.
  static bool write(const std::string& path, const std::map<std::string, std::string>& values);

 private:
  std::map<std::string, std::string> values_;
};

// Appends `line` to the file named by TARMIK_SUITE_LOG; nothing when it is not set, or when that
// name is a link or not a regular file. Bytes that are not printable text (controls, broken
// UTF-8) are written as \xHH, a backslash as \\.
void logLine(std::string_view line);
std::string escapedForLog(std::string_view line);

// Files of the stand-ins in the shared data folder, through the door (platform/door): none is
// opened through a link or unless it is a regular file, and no open waits; new contents replace a
// file by a build beside it that is flushed, swapped in with an identity check and followed by a
// flush of the folder, keeping the old file's mode (at most rw) and group where this user may give
// it; a file of several names is read but never replaced. So nothing is ever written through a
// name that another user could have swapped. `why` gets a short German reason on a failure, the
// rest of a sentence that begins with the file's name ("ist ein Verweis", "darf nicht gelesen
// werden", "kann nicht ersetzt werden (kein Platz mehr auf dem Datenträger)").
enum class PlainRead { Ok, Missing, Failed };
PlainRead readPlainFile(const std::string& path, std::string& content, std::string& why);
bool replacePlainFile(const std::string& path, std::string_view content, std::string& why);
// An open descriptor (O_CLOEXEC, no link followed, created with 0666 less the umask when missing)
// of a regular file of one name, for reading only (O_RDONLY in `flags`) or for reading and
// writing, at the end with O_APPEND; or -1 with `why`.
int openPlainFile(const std::string& path, int flags, std::string& why);

// Logs "UNLOAD <name>" when the library that holds it is unloaded (a static object of each
// stand-in): the order of unloads becomes visible in the log.
struct UnloadWitness {
  const char* name;
  ~UnloadWitness();
};

// The stored form of a user id in FX00.DAT and back (U001 functions "V" and "E"): every letter is
// moved 13 places and changes its case, every digit moves 5 places; so a key never equals its id.
std::string userKeyOf(std::string_view userId);
std::string userIdOf(std::string_view userKey);

// The letter-spaced form of a text, centred in `width` characters (U007): "Menü" becomes
// "M e n ü" with 16 blanks before it in a width of 40. A spaced text that does not fit is
// given unspaced, cut to the width.
std::string spacedTitle(std::string_view text, std::size_t width);

// Today's date as YYMMDD.
std::string todayYYMMDD();

// Blank-pads or cuts `s` to `n` characters.
std::string pad(std::string_view s, std::size_t n);
using records::trimRight;

}  // namespace platform::suite
