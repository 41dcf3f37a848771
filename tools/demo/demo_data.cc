/*
 * Writes and reads indexed record files through the EXTFH handler and builds the demo
 * installation's records: users, the system record, menu entries and headers, and rights. The
 * record builders fill the layouts from records/menu_files.h and return their bytes, which
 * writeIndexedFile stores under a single prime key at offset 0. writeDemoInstallation creates the
 * folder, then writes FT00, FX00, FX01, FX02 and the settings file in that order, stopping at the
 * first failure.
 */
#include "tools/demo/demo_data.h"

#include <algorithm>
#include <filesystem>

#include "platform/files/extfh.h"
#include "platform/files/keydef.h"
#include "platform/suite/suite.h"
#include "records/cp850.h"
#include "tools/rftool/rfutil.h"

namespace tools::demo {

using namespace platform::files;

namespace {
// One key with one component covering bytes 0 to keyLength of the record, e.g. 5 bytes for
// FT00.DAT and 12 for FX00.DAT.
std::vector<std::uint8_t> keyBlockFor(std::size_t keyLength) {
  return buildKeyDefinitionBlock({KeyDef{KeyComponent{0, static_cast<std::uint32_t>(keyLength)}}});
}
}  // namespace

bool writeIndexedFile(const std::string& path, std::size_t recordLength, std::size_t keyLength,
                      const std::vector<RecordBytes>& records, std::string* error) {
  // The handler writes from this blank-filled area, so each record is copied into it before
  // FH_WRITE.
  RecordBytes area(recordLength, ' ');
  auto keys = keyBlockFor(keyLength);
  FileControlBlock fcb = indexedFile(path, area, keys.data(), ACCESS_RANDOM);
  // The file is held exclusively while it is being written.
  fcb.FCBLockMode = LOCK_EXCLUSIVE;
  EXTFH(FH_OPEN_OUTPUT, fcb);
  if (!records::isOk(fcb.FCBStatus)) {
    if (error) *error = path + ": kann nicht angelegt werden (Status " + fcb.FCBStatus.describe() + ")";
    return false;
  }
  // Records go out in the given order, and each must hold at least recordLength bytes, because
  // copy_n reads that many from it.
  for (const auto& r : records) {
    std::copy_n(r.begin(), recordLength, area.begin());
    EXTFH(FH_WRITE, fcb);
    if (!records::isOk(fcb.FCBStatus)) {
      if (error) *error = path + ": Satz nicht geschrieben (Status " + fcb.FCBStatus.describe() + ")";
      // The file is closed before returning a write failure, and the status of that close is not
      // checked, so the message stays the one of the write.
      EXTFH(FH_CLOSE, fcb);
      return false;
    }
  }
  EXTFH(FH_CLOSE, fcb);
  // A failing close counts as a failure even when every write succeeded.
  if (!records::isOk(fcb.FCBStatus)) {
    if (error) *error = path + ": Schließen fehlgeschlagen (Status " + fcb.FCBStatus.describe() + ")";
    return false;
  }
  return true;
}

std::vector<RecordBytes> readIndexedFile(const std::string& path) {
  return rfutil::readAll(path, rfutil::Order::Key);
}

RecordBytes userRecord(const User& user, char inMenuFlag) {
  records::UserRecord r;
  // The key combines the client with the user id, blank-padded to 10 characters before userKeyOf
  // turns it into the key text.
  records::setUserKey(r, user.client, platform::suite::userKeyOf(platform::suite::pad(user.id, 10)));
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
  records::setMenuKey(r, menu, entry);
  r.bytes[records::MenuRecordLayout::EntryType.offset] = static_cast<std::uint8_t>(type);
  records::setText(r, records::MenuRecordLayout::EntryText,
                   records::toCp850(std::string(text.begin(), text.end())));
  records::setText(r, records::MenuRecordLayout::EntryProgram, program);
  r.bytes[records::MenuRecordLayout::EntryClass.offset] = static_cast<std::uint8_t>(entryClass);
  return {r.bytes.begin(), r.bytes.end()};
}

RecordBytes menuHeader(std::string_view stamp) {
  records::MenuRecord r;
  // Key 0/0 marks the header record, which carries only the version stamp.
  records::setMenuKey(r, 0, 0);
  records::setText(r, records::MenuRecordLayout::VersionStamp, stamp);
  return {r.bytes.begin(), r.bytes.end()};
}

RecordBytes rightsRecord(int client, std::string_view userId, std::string_view program, char flag,
                         std::string_view details) {
  records::RightsRecord r;
  records::setRightsKey(r, client, userId, program);
  // Every rights record gets the same fixed grant date and grant mark '1', and only the flag and
  // details vary.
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

std::map<std::string, std::string> demoSettings() {
  return {
      {"installation_type", "TARMIK"},
      {"installation_number", "00001"},
      {"header_number", "001"},
      {"header_text", "Turnverein Musterstadt e.V."},
      {"member_variant", "N"},
      {"variant", "N"},
      {"region", "BAY"},
      {"profile_check", "20221213"},
      {"um21.positions", "17"},
      {"um30.addresses", "1234"},
  };
}

bool writeDemoInstallation(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // If the folder cannot be made, the message gives the folder and the system's reason, and no
  // file is written.
  if (ec) {
    if (error) *error = dir + ": " + ec.message();
    return false;
  }
  std::vector<RecordBytes> users;
  for (const auto& u : demoUsers()) users.push_back(userRecord(u));
  // The && chain stops at the first failing write, leaving the files written before it in place.
  // In the last clause, the comma expression stores the message when error is given, and the
  // trailing && false makes a failed settings write return false either way.
  return writeIndexedFile(dir + "/FT00.DAT", 200, 5, {systemRecord('N')}, error) &&
         writeIndexedFile(dir + "/FX00.DAT", 210, 12, users, error) &&
         writeIndexedFile(dir + "/FX01.DAT", 58, 6, {}, error) &&
         writeIndexedFile(dir + "/FX02.DAT", 35, 17, {}, error) &&
         (platform::suite::Settings::write(dir + "/" + platform::suite::kSettingsFile, demoSettings()) ||
          (error && (*error = dir + ": SUITE.CFG nicht geschrieben", true) && false));
}

}  // namespace tools::demo
