/*
 * Builds the world the updater tests run in: a scratch folder with empty indexed user, menu and
 * rights files, and fakes of U001 and UT00S registered as linked programs. It also gives helpers
 * that write records into the files and read them back in key order. Each write opens its own file
 * control block I-O and closes it before returning, so no fixture handle stays open between calls.
 * The fakes log every call in one process-wide FakeCalls, which installFakes clears.
 */
#include "menu/catalogue/test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/files/extfh.h"
#include "platform/files/keydef.h"
#include "platform/runtime/call.h"
#include "records/menu_files.h"
#include "records/requests.h"
#include "tools/rftool/record_fixture.h"

namespace menu::catalogue::testing {

namespace files = platform::files;
using CA = records::CommonAreaTarmikLayout;
using ML = records::MenuRecordLayout;
using RL = records::RightsRecordLayout;
using UL = records::UserRecordLayout;

namespace {

std::string str(records::ConstBytes b, records::Field f) { return std::string(records::text(b, f)); }

std::vector<std::uint8_t> keyBlockFor(std::uint32_t keyLength) {
  return files::buildKeyDefinitionBlock(
      files::KeyDefs{files::KeyDef{files::KeyComponent{0, keyLength}}});
}

void createEmpty(const char* name, std::size_t recordLength, std::size_t keyLength) {
  rfutil::testing::makeRecordFile(name, recordLength, {"0:" + std::to_string(keyLength)});
}

std::vector<std::vector<std::uint8_t>> inKeyOrder(const char* name) {
  return rfutil::readAll(name, rfutil::Order::Key);
}

// The area must be at least as long as each record, which is copied in without a check. A failing
// write or delete does not stop the loop. The file is closed first, then the last failing status
// is thrown, so a duplicate among several records leaves the others written.
void writeRecords(const char* name, std::span<std::uint8_t> area, std::uint32_t keyLength,
                  const std::vector<std::vector<std::uint8_t>>& records, bool remove = false) {
  auto keys = keyBlockFor(keyLength);
  auto fcb = files::indexedFile(name, area, keys.data());
  fcb.FCBLockMode = files::LOCK_SHARED;
  files::EXTFH(files::FH_OPEN_I_O, fcb);
  if (!records::isOk(fcb.FCBStatus))
    throw std::runtime_error(std::string("cannot open ") + name + ": " + fcb.FCBStatus.describe());
  records::FileStatus status = records::kStatusOk;
  for (const auto& r : records) {
    std::copy(r.begin(), r.end(), area.begin());
    files::EXTFH(remove ? files::FH_DELETE : files::FH_WRITE, fcb);
    if (!records::isOk(fcb.FCBStatus)) status = fcb.FCBStatus;
  }
  files::EXTFH(files::FH_CLOSE, fcb);
  if (!records::isOk(status))
    throw std::runtime_error(std::string("cannot write ") + name + ": " + status.describe());
}

void writeRecord(const char* name, std::span<std::uint8_t> record, std::uint32_t keyLength) {
  std::vector<std::uint8_t> area(record.size());
  writeRecords(name, area, keyLength, {std::vector<std::uint8_t>(record.begin(), record.end())});
}

// Pads or cuts to n: padded("ANNA", 10) gives ANNA and six blanks, and an 11-character string
// loses its last character.
std::string padded(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

int fakeU001(int count, std::uint8_t** params) {
  if (count < 1 || params[0] == nullptr) return 1;
  std::uint8_t* req = params[0];
  // Byte 0 of the request is the operation and the 10 bytes after it the code, which the answer
  // overwrites in place.
  std::string code(reinterpret_cast<char*>(req + 1), 10);
  std::string answer;
  if (req[0] == 'E') {
    fakeCalls().u001.push_back("E" + code);
    // For "E" the stored key "#ANNA" plus blanks comes back as the plain id ANNA. A code without
    // "#" comes back with "?" in front and, cut to 10, without its last character.
    answer = code.size() > 0 && code[0] == '#' ? code.substr(1) : "?" + code;
  } else {
    fakeCalls().u001.push_back(std::string(1, static_cast<char>(req[0])) + code);
    // Any other operation turns an id into a stored key by putting "#" in front.
    answer = "#" + code;
  }
  answer = padded(answer, 10);
  std::copy_n(answer.begin(), 10, req + 1);
  return 0;
}

int fakeUT00S(int count, std::uint8_t** params) {
  if (count < 2 || params[1] == nullptr) return 1;
  records::ConstBytes rec(params[1], records::SectionTitleRecordLayout::kSize);
  // A menu number that does not read as packed is logged as -1.
  auto menu = records::packed(rec, records::SectionTitleRecordLayout::TitleMenu);
  fakeCalls().ut00s.emplace_back(menu ? static_cast<int>(*menu) : -1,
                                 records::trimmedText(rec, records::SectionTitleRecordLayout::TitleText));
  return 0;
}


}  // namespace

FakeCalls& fakeCalls() {
  // One log for the whole process, shared by every fixture.
  static FakeCalls calls;
  return calls;
}

void installFakes() {
  fakeCalls() = {};
  platform::runtime::registerLinkedProgram("U001", &fakeU001);
  platform::runtime::registerLinkedProgram("UT00S", &fakeUT00S);
}

// With no entry point, callProgram reports the name as not found. The updater then passes over the
// title call, and for U001 it takes no users at all.
void removeFake(const char* name) { platform::runtime::registerLinkedProgram(name, nullptr); }

void RecordingScreen::reportError(std::span<std::uint8_t> controlBlock,
                                  std::span<std::uint8_t> windowValues,
                                  const OpenFailureMessage& message) {
  (void)controlBlock;
  (void)windowValues;
  // Only the message is kept; the control block and window values are left as passed.
  boxes.push_back(message);
}

// The folder is entered because the updater opens FX00.DAT, FX01.DAT and FX02.DAT by relative
// name. Each file's key is its layout's key length from byte 0.
UpdaterFixture::UpdaterFixture() : folder_("px07", test_support::ScratchFolder::Enter) {
  dir = folder_.path();
  createEmpty("FX00.DAT", UL::kSize, UL::Key.length);
  createEmpty("FX01.DAT", ML::kSize, ML::Key.length);
  createEmpty("FX02.DAT", RL::kSize, RL::Key.length);
  installFakes();
}

UpdaterFixture::~UpdaterFixture() = default;

// stampHeader writes this version text to the header's VersionStamp, so header() returns its
// leading part.
records::TarmikCommonArea UpdaterFixture::commonArea(const InstallationSpec& spec) const {
  records::TarmikCommonArea c = records::initialTarmikCommonArea();
  records::setText(c, CA::InstallationType, spec.type);
  records::setPacked(c, CA::ClientCode, spec.client);
  records::setText(c, CA::UserId, "ANNA");
  c.bytes[CA::MemberVariantSwitch.offset] = static_cast<std::uint8_t>(spec.memberSwitch);
  c.bytes[CA::VariantCode.offset] = static_cast<std::uint8_t>(spec.variant);
  records::setText(c, CA::InstallationNumber, spec.number);
  records::setText(c, CA::RegionCode, spec.region);
  records::setText(c, CA::TodayDate, "261217");
  records::setText(c, CA::VersionText, records::kCommonAreaTarmik.versionText);
  return c;
}

// The return code of run is dropped; a failed open shows in screen.boxes instead.
UpdateStats UpdaterFixture::run(records::TarmikCommonArea& common) {
  MenuUpdate update(common, screen);
  update.run();
  return update.stats();
}

void UpdaterFixture::addUser(int client, const std::string& userId, char level) {
  addUsers(client, {userId}, level);
}

void UpdaterFixture::addUsers(int client, const std::vector<std::string>& userIds, char level) {
  std::vector<std::vector<std::uint8_t>> recs;
  for (const auto& id : userIds) {
    records::UserRecord u;
    // The stored key is "#" plus the id, so only the fake U001 turns it back into the plain id
    // that rights are written under.
    records::setUserKey(u, client, "#" + id);
    u.bytes[UL::UserLevel.offset] = static_cast<std::uint8_t>(level);
    recs.emplace_back(u.bytes.begin(), u.bytes.end());
  }
  std::vector<std::uint8_t> area(UL::kSize);
  writeRecords("FX00.DAT", area, UL::Key.length, recs);
}

void UpdaterFixture::deleteEntry(int menu, int entry) {
  records::MenuRecord m;
  records::setMenuKey(m, menu, entry);
  std::vector<std::uint8_t> area(ML::kSize);
  writeRecords("FX01.DAT", area, ML::Key.length, {std::vector<std::uint8_t>(m.bytes.begin(), m.bytes.end())}, true);
}

// Written with FH_WRITE, so a key that already exists fails and throws instead of replacing the
// entry.
void UpdaterFixture::putEntry(int menu, int entry, const std::string& stamp,
                              const std::string& text, const std::string& program,
                              char entryClass, char type) {
  records::MenuRecord m;
  records::setMenuKey(m, menu, entry);
  records::setText(m, ML::VersionStamp, stamp);
  m.bytes[ML::EntryType.offset] = static_cast<std::uint8_t>(type);
  records::setText(m, ML::EntryText, text);
  records::setText(m, ML::EntryProgram, program);
  m.bytes[ML::EntryClass.offset] = static_cast<std::uint8_t>(entryClass);
  writeRecord("FX01.DAT", m, ML::Key.length);
}

std::vector<StoredEntry> UpdaterFixture::menuEntries(bool withHeader) const {
  std::vector<StoredEntry> out;
  for (const auto& r : inKeyOrder("FX01.DAT")) {
    StoredEntry e;
    e.menu = static_cast<int>(records::packed(r, ML::MenuNumber).value_or(-1));
    e.entry = static_cast<int>(records::packed(r, ML::EntryNumber).value_or(-1));
    // The header 0/0 is skipped unless asked for.
    if (!withHeader && e.menu == 0 && e.entry == 0) continue;
    e.stamp = str(r, ML::VersionStamp);
    e.type = static_cast<char>(r[ML::EntryType.offset]);
    e.text = str(r, ML::EntryText);
    e.program = str(r, ML::EntryProgram);
    e.entryClass = static_cast<char>(r[ML::EntryClass.offset]);
    out.push_back(e);
  }
  return out;
}

std::map<std::string, StoredEntry> UpdaterFixture::entriesByKey() const {
  std::map<std::string, StoredEntry> out;
  for (const auto& e : menuEntries(true))
    out[std::to_string(e.menu) + "/" + std::to_string(e.entry)] = e;
  return out;
}

std::map<std::string, std::string> UpdaterFixture::rightsOf(const std::string& userId,
                                                            int client) const {
  std::map<std::string, std::string> out;
  for (const auto& r : inKeyOrder("FX02.DAT")) {
    if (records::packed(r, RL::ClientCode) != client) continue;
    // User ids are stored padded to 10 bytes, so the plain id is padded before comparing. A later
    // record with the same program replaces an earlier one.
    if (str(r, RL::UserId) != padded(userId, 10)) continue;
    out[str(r, RL::RightsProgram)] = std::string(r.begin(), r.end());
  }
  return out;
}

std::vector<std::string> UpdaterFixture::allRights() const {
  std::vector<std::string> out;
  for (const auto& r : inKeyOrder("FX02.DAT"))
    out.emplace_back(r.begin(), r.end());
  return out;
}

std::string UpdaterFixture::header() const {
  for (const auto& e : menuEntries(true))
    if (e.menu == 0 && e.entry == 0) return e.stamp;
  return "";
}

}  // namespace menu::catalogue::testing
