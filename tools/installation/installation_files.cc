/*
 * Builds the records of a menu installation's files byte by byte, and writes or reads those files
 * whole through the file handler. writeRecordFile opens an output build under an exclusive lock
 * and copies each record into one shared record area before writing it. Any failed write or close
 * drops the build, and writeIndexedFile narrows it to a single prime key at offset 0. The record
 * builders each fill a fresh layout record through the records helpers and return its bytes, ready
 * for these writers. demoUsers and demoSettings hold the fixed data of the demo installation.
 */
#include "tools/installation/installation_files.h"

#include <algorithm>

#include "platform/files/extfh.h"
#include "platform/suite/suite.h"
#include "records/cp850.h"
#include "tools/rftool/rfutil.h"

namespace tools::installation {

using namespace platform::files;

bool writeRecordFile(const std::string& path, std::size_t recordLength, const KeyDefs& keys,
                     const std::vector<RecordBytes>& records, std::string* error) {
  // The one area the handler takes each record from, blank-filled; every record is copied into it
  // before its FH_WRITE.
  RecordBytes area(recordLength, ' ');
  auto block = buildKeyDefinitionBlock(keys);
  FileControlBlock fcb = indexedFile(path, area, block.data(), ACCESS_RANDOM);
  fcb.FCBLockMode = LOCK_EXCLUSIVE;
  EXTFH(FH_OPEN_OUTPUT, fcb);
  if (!records::isOk(fcb.FCBStatus)) {
    if (error) *error = path + " kann nicht angelegt werden (" + rfutil::statusText(fcb.FCBStatus) + ")";
    return false;
  }
  // A failed write or close drops the build without a close: nothing of it replaces the file.
  auto dropped = [&](const char* what) {
    // The status still held in the fcb is that of the failed call, so the message is built before
    // abandon touches the fcb.
    if (error) *error = path + ": " + what + " (" + rfutil::statusText(fcb.FCBStatus) + ")";
    fcb.abandon();
    return false;
  };
  for (const auto& r : records) {
    // Exactly recordLength bytes are taken from each record, so each must hold at least that many;
    // a longer one is cut to its first recordLength bytes.
    std::copy_n(r.begin(), recordLength, area.begin());
    EXTFH(FH_WRITE, fcb);
    if (!records::isOk(fcb.FCBStatus)) return dropped("Satz nicht geschrieben");
  }
  EXTFH(FH_CLOSE, fcb);
  if (!records::isOk(fcb.FCBStatus)) return dropped("Schließen fehlgeschlagen");
  return true;
}

bool writeIndexedFile(const std::string& path, std::size_t recordLength, std::size_t keyLength,
                      const std::vector<RecordBytes>& records, std::string* error) {
  // One KeyDef with one component {0, keyLength}: for the menu file's call with 58 and 6, the
  // prime key is bytes 0 to 5.
  return writeRecordFile(path, recordLength, {KeyDef{KeyComponent{0, static_cast<std::uint32_t>(keyLength)}}},
                         records, error);
}

std::vector<RecordBytes> readIndexedFile(const std::string& path) {
  // Key order, not stored order: callers see the records sorted by key, whatever order they were
  // written in.
  return rfutil::readAll(path, rfutil::Order::Key);
}

RecordBytes userRecord(const User& user, char inMenuFlag) {
  records::UserRecord r;
  // The id is padded to 10 characters before the key is derived, so "NORA" is keyed as NORA
  // followed by six blanks.
  records::setUserKey(r, user.client, platform::suite::userKeyOf(platform::suite::pad(user.id, 10)));
  // The in-menu flag and the level are single bytes at their layout offsets.
  r.bytes[records::UserRecordLayout::InMenuFlag.offset] = static_cast<std::uint8_t>(inMenuFlag);
  r.bytes[records::UserRecordLayout::UserLevel.offset] = static_cast<std::uint8_t>(user.level);
  // The user's name, for the suite's own programs.
  records::setText(r, {20, 40}, records::toCp850(user.name));
  return {r.bytes.begin(), r.bytes.end()};
}

RecordBytes systemRecord(char lockFlag) {
  records::FT00Record r;
  records::setSystemKey(r);
  r.bytes[records::FT00RecordLayout::SystemLockFlag.offset] = static_cast<std::uint8_t>(lockFlag);
  return {r.bytes.begin(), r.bytes.end()};
}

RecordBytes menuEntry(int menu, int entry, std::u8string_view text, std::string_view program,
                      char entryClass, char type) {
  records::MenuRecord r;
  // The pair (menu, entry) is the record's key and orders the menu file; (0, 0) is the key that
  // menuHeader uses.
  records::setMenuKey(r, menu, entry);
  r.bytes[records::MenuRecordLayout::EntryType.offset] = static_cast<std::uint8_t>(type);
  // The UTF-8 text is converted to CP850 before it is stored.
  records::setText(r, records::MenuRecordLayout::EntryText,
                   records::toCp850(std::string(text.begin(), text.end())));
  records::setText(r, records::MenuRecordLayout::EntryProgram, program);
  r.bytes[records::MenuRecordLayout::EntryClass.offset] = static_cast<std::uint8_t>(entryClass);
  return {r.bytes.begin(), r.bytes.end()};
}

RecordBytes menuHeader(std::string_view stamp) {
  records::MenuRecord r;
  records::setMenuKey(r, 0, 0);
  records::setText(r, records::MenuRecordLayout::VersionStamp, stamp);
  return {r.bytes.begin(), r.bytes.end()};
}

RecordBytes rightsRecord(int client, std::string_view userId, std::string_view program, char flag,
                         std::string_view details) {
  records::RightsRecord r;
  // The key comes from client, user id and program; the grant mark is fixed at '1', and only the
  // flag and details vary.
  records::setRightsKey(r, client, userId, program);
  records::setText(r, records::RightsRecordLayout::GrantDate, "221213");
  r.bytes[records::RightsRecordLayout::GrantMark.offset] = '1';
  r.bytes[records::RightsRecordLayout::RightFlag.offset] = static_cast<std::uint8_t>(flag);
  records::setText(r, records::RightsRecordLayout::RightDetails, details);
  return {r.bytes.begin(), r.bytes.end()};
}

std::vector<User> demoUsers() {
  return {
      {1, "ADMIN", 'M', "Verwalter"},
      {1, "HANNA", 'H', "Hanna Hauptmann"},
      {1, "NORA", 'N', "Nora Normal"},
      {1, "NIKO", 'N', "Niko Neumann"},
      {2, "OTTO", 'N', "Otto vom Nachbarverein"},
  };
}

// GRAVIL gets its own header text, and any other type gets the TARMIK one; installation_type
// echoes the type as given.
std::map<std::string, std::string> demoSettings(const std::string& type) {
  return {
      {"installation_type", type},
      {"installation_number", "00001"},
      {"header_number", "001"},
      {"header_text", type == "GRAVIL" ? "Radsportclub Musterdorf e.V." : "Turnverein Musterstadt e.V."},
      {"member_variant", "N"},
      {"variant", "N"},
      {"region", "BAY"},
      {"profile_check", "20221213"},
      {"um21.positions", "17"},
      {"um30.addresses", "1234"},
  };
}

}  // namespace tools::installation
