// Record files of a menu installation, written and read whole: the demo installation (mkdemo)
// and the fixtures of the shell's tests are made with these.
//
//   tools::demo::writeIndexedFile("data/FX01.DAT", 58, 6, {menuEntry(0, 1, u8"Mitglieder", "", 'N')});
//   tools::demo::writeDemoInstallation("demo/data", &error);
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/keydef.h"
#include "records/menu_files.h"

namespace tools::demo {

using RecordBytes = std::vector<std::uint8_t>;

// Creates (or replaces) the indexed file `path` with fixed records of `recordLength` bytes and
// `keys`, holding `records` in this stored order. Returns false with a message on a failure, and
// leaves what stood at `path` then as it was.
bool writeRecordFile(const std::string& path, std::size_t recordLength, const platform::files::KeyDefs& keys,
                     const std::vector<RecordBytes>& records, std::string* error = nullptr);
// The same with one key, the prime key at 0 of `keyLength` bytes.
bool writeIndexedFile(const std::string& path, std::size_t recordLength, std::size_t keyLength,
                      const std::vector<RecordBytes>& records, std::string* error = nullptr);
// Every record of the indexed file in key order (empty when it cannot be read).
std::vector<RecordBytes> readIndexedFile(const std::string& path);

struct User {
  int client;
  std::string id;  // plain user id, ASCII
  char level;      // "M", "H", "N", ...
  std::string name;
};

RecordBytes userRecord(const User& user, char inMenuFlag = 'N');
RecordBytes systemRecord(char lockFlag);
// `text` is UTF-8; `program` four characters, or empty for an entry that opens a submenu.
RecordBytes menuEntry(int menu, int entry, std::u8string_view text, std::string_view program,
                      char entryClass, char type = ' ');
RecordBytes menuHeader(std::string_view stamp);
RecordBytes rightsRecord(int client, std::string_view userId, std::string_view program,
                         char flag = 'J', std::string_view details = "");

// The demo installation: users of levels "M", "H" and "N" of client 1 and one user of client 2.
std::vector<User> demoUsers();
// The stand-ins' settings of an installation of `type` ("TARMIK" or "GRAVIL").
std::map<std::string, std::string> demoSettings(const std::string& type = "TARMIK");

// An entry of the base menus that a delivered installation holds: it opens menu `opens` from menu
// `menu` (key menu/opens, no program, class "N"). The catalogues write into the menus below them.
struct BaseEntry {
  int menu;
  int opens;
  std::array<std::uint8_t, 40> text;  // code page 850, blank-padded
};
std::span<const BaseEntry> baseMenus();

// What to do with files of the installation that stand in the folder already.
enum class Existing {
  Replace,  // replace them
  Refuse,   // change nothing and fail, naming the first of them
};

// The names of the files that an installation consists of, in its folder; the demo's include
// those of the reorganisation programs.
std::vector<std::string> installationFiles(bool withRebuildFiles = true);

// The installation of `type` ("TARMIK" or "GRAVIL") in `dir` (made when missing): FT00.DAT (system
// open), FX00.DAT (the demo users), SUITE.CFG, the menu as a delivered installation holds it (the
// menu catalogue updater's entries for the installation, with the rights that it grants the normal
// users of every client, and the base menus that lead to them, only those above a menu that holds
// something), and the small files of the four reorganisation programs (rebuild_files.h). Runs the
// updater in this process, in `dir`. With Existing::Refuse the names are claimed first, each by a
// new file made exclusively; a failure later removes those again.
bool writeDemoInstallation(const std::string& dir, std::string* error = nullptr,
                           const std::string& type = "TARMIK", Existing existing = Existing::Replace);
// The menu installation alone (no files of the reorganisation programs), with other settings
// (those of demoSettings() that choose the catalogues).
bool writeInstallation(const std::string& dir, const std::map<std::string, std::string>& settings,
                       std::string* error = nullptr, Existing existing = Existing::Replace);

}  // namespace tools::demo
