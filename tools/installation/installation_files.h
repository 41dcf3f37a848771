// The record files of a menu installation, written and read whole, and the records they hold:
// the demo installation (mkdemo) and the fixtures of the shell's tests are made with these.
//
//   tools::installation::writeIndexedFile("data/FX01.DAT", 58, 6, {menuEntry(0, 1, u8"Mitglieder", "", 'N')});
//   auto users = tools::installation::readIndexedFile("data/FX00.DAT");
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/keydef.h"
#include "records/menu_files.h"

namespace tools::installation {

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

// The users of the demo installation: levels "M", "H" and "N" of client 1 and one user of client 2.
std::vector<User> demoUsers();
// The stand-ins' settings of an installation of `type` ("TARMIK" or "GRAVIL"), as the demo has them.
std::map<std::string, std::string> demoSettings(const std::string& type = "TARMIK");

}  // namespace tools::installation
