#include "menu/catalogue/updater.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/files/keydef.h"
#include "platform/runtime/call.h"
#include "records/common_area.h"

namespace menu::catalogue {

namespace files = platform::files;
namespace runtime = platform::runtime;
using CA = records::CommonAreaTarmikLayout;
using ML = records::MenuRecordLayout;
using RL = records::RightsRecordLayout;
using UL = records::UserRecordLayout;

namespace {

constexpr const char* kUserFile = "FX00.DAT";
constexpr const char* kMenuFile = "FX01.DAT";
constexpr const char* kRightsFile = "FX02.DAT";

// Key-definition blocks of the three files: one prime key at byte 0 each.
const std::vector<std::uint8_t>& keyBlock(std::uint32_t length) {
  static const std::vector<std::uint8_t> users =
      files::buildKeyDefinitionBlock(files::KeyDefs{files::KeyDef{files::KeyComponent{0, UL::Key.length}}});
  static const std::vector<std::uint8_t> menu =
      files::buildKeyDefinitionBlock(files::KeyDefs{files::KeyDef{files::KeyComponent{0, ML::Key.length}}});
  static const std::vector<std::uint8_t> rights =
      files::buildKeyDefinitionBlock(files::KeyDefs{files::KeyDef{files::KeyComponent{0, RL::Key.length}}});
  if (length == UL::Key.length) return users;
  if (length == ML::Key.length) return menu;
  return rights;
}

bool isStatus(records::FileStatus s, char a, char b) { return s == records::FileStatus::of(a, b); }

// The old entries that move when menu 17 becomes the task menu: (menu, entry) -> (menu, entry).
struct Move {
  int oldMenu, oldEntry, newMenu, newEntry;
};
constexpr Move kMoves[] = {{100, 17, 100, 16}, {17, 10, 16, 10}, {17, 20, 16, 20}, {17, 30, 16, 30}};

}  // namespace

MenuUpdate::Fields::Fields()
    : FX00(files::indexedFile(kUserFile, UserArea, keyBlock(UL::Key.length).data(),
                              files::ACCESS_DYNAMIC)),
      FX01(files::indexedFile(kMenuFile, MenuArea, keyBlock(ML::Key.length).data(),
                              files::ACCESS_RANDOM)),
      FX02(files::indexedFile(kRightsFile, RightsArea, keyBlock(RL::Key.length).data(),
                              files::ACCESS_RANDOM)) {}

MenuUpdate::MenuUpdate(records::Bytes commonArea, UpdaterScreen& screen) : common_(commonArea), screen_(screen) {}

MenuUpdate::~MenuUpdate() { closeMenuFiles(); }

void MenuUpdate::file(std::uint16_t op, files::FileControlBlock& fcb) {
  files::EXTFH(op, fcb);
  f_.FileStatus = fcb.FCBStatus;
}

// --- main line -----------------------------------------------------------------------------------

int MenuUpdate::run() {
  records::copyField(f_.DialogControlBlock, common_, CA::DialogControlCopy);
  records::copyField(f_.WindowValues, common_, CA::ShellWindowData);

  startUpdate();
  if (!f_.ErrorFlag) updateCatalogue();
  closeMenuFiles();

  records::copyField(common_, CA::DialogControlCopy, f_.DialogControlBlock);
  records::fill(common_, CA::CallWorkArea, ' ');
  records::copyField(common_, CA::ShellWindowData, f_.WindowValues);
  return f_.ReturnCode;
}

void MenuUpdate::startUpdate() {
  records::setText(common_, CA::CurrentProgram, "PX07");
  records::copyField(f_.RunDate, common_, CA::TodayDate);
  if (!openUpdateFiles()) return;
  stampHeader();
}

bool MenuUpdate::openUpdateFiles() {
  struct {
    files::FileControlBlock* fcb;
    const char* id;
  } order[] = {{&f_.FX00, "FX00 "}, {&f_.FX01, "FX01 "}, {&f_.FX02, "FX02 "}};
  for (auto& f : order) {
    f.fcb->FCBLockMode = files::LOCK_SHARED;
    file(files::FH_OPEN_I_O, *f.fcb);
    if (!records::isOk(f_.FileStatus)) {
      openUpdateError(f.id);
      return false;
    }
  }
  return true;
}

void MenuUpdate::openUpdateError(const char* fileId) {
  OpenFailureMessage message;
  std::string_view line = "Fehler - Programmabbruch";
  if (records::isLocked(f_.FileStatus)) {
    line = "Datei zur Zeit gesperrt - Programmabbruch";
  } else if (records::needsReorg(f_.FileStatus)) {
    static const auto reorg =
        records::cp850Field<48>(u8"Datei muß reorganisiert werden - Programmabbruch");
    line = std::string_view(reinterpret_cast<const char*>(reorg.data()), reorg.size());
  }
  records::setText(message, OpenFailureLayout::MessageLine, line);
  records::setText(message, OpenFailureLayout::MessageFile, fileId);
  records::setText(message, OpenFailureLayout::MessageOperation, "OPEN");
  message.bytes[OpenFailureLayout::MessageStatus.offset] = f_.FileStatus.first;
  message.bytes[OpenFailureLayout::MessageStatus.offset + 1] = f_.FileStatus.second;
  screen_.reportError(f_.DialogControlBlock, f_.WindowValues, message);
  f_.ReturnCode = screen_.returnCode();
  f_.ErrorFlag = true;
}

// The header is rewritten only when it was read; a missing one ("23") is written new; any other
// status of the read (a lock, a damaged file) leaves it alone.
void MenuUpdate::stampHeader() {
  records::setMenuKey(f_.MenuArea, 0, 0);
  f_.FX01.FCBKeyId = 0;
  file(files::FH_READ_KEY, f_.FX01);
  records::FileStatus read = f_.FileStatus;
  records::setText(f_.MenuArea, ML::VersionStamp,
                   records::text(common_, {CA::VersionText.offset, ML::VersionStamp.length}));
  if (records::isOk(read))
    file(files::FH_REWRITE, f_.FX01);
  else if (isStatus(read, '2', '3'))
    file(files::FH_WRITE, f_.FX01);
}

void MenuUpdate::updateCatalogue() {
  moveOldEntries();
  CatalogueWalker walker(common_, *this);
  walker.run(kCatalogueSystemEntries);
  for (const Catalogue* c : dispatchList(common_)) walker.run(*c);
}

// Entry 0/100/17 becomes 0/100/16 and the entries 10, 20 and 30 of menu 17 move to menu 16, each
// record with all its bytes. A move needs a successful read; the old record is deleted only once
// the new key holds the entry ("00", or "22" when it was there already). Anything else ends the
// moving with nothing more written or deleted.
void MenuUpdate::moveOldEntries() {
  for (const Move& m : kMoves) {
    records::setMenuKey(f_.MenuArea, m.oldMenu, m.oldEntry);
    f_.FX01.FCBKeyId = 0;
    file(files::FH_READ_KEY, f_.FX01);
    if (!records::isOk(f_.FileStatus)) return;
    records::setMenuKey(f_.MenuArea, m.newMenu, m.newEntry);
    file(files::FH_WRITE, f_.FX01);
    if (!records::isOk(f_.FileStatus) && f_.FileStatus != records::kStatusDuplicate) return;
    records::setMenuKey(f_.MenuArea, m.oldMenu, m.oldEntry);
    file(files::FH_DELETE, f_.FX01);
  }
}

void MenuUpdate::closeMenuFiles() {
  for (files::FileControlBlock* fcb : {&f_.FX00, &f_.FX01, &f_.FX02}) {
    if (fcb->handle) file(files::FH_CLOSE, *fcb);
  }
}

// --- entries and rights --------------------------------------------------------------------------

void MenuUpdate::writeEntry(const Row& row, const ProgramField& program) {
  records::setMenuKey(f_.MenuArea, row.menu, row.entry);
  f_.MenuArea.bytes[ML::EntryType.offset] = row.type;
  records::setText(f_.MenuArea, ML::EntryText, row.text);
  records::setText(f_.MenuArea, ML::EntryProgram, program);
  f_.MenuArea.bytes[ML::EntryClass.offset] = row.entryClass;
  writeEntryForm(row.form, row.right);
}

void MenuUpdate::writeEntryForm(Form form, std::uint8_t right) {
  file(files::FH_WRITE, f_.FX01);
  if (records::isOk(f_.FileStatus)) {
    ++stats_.entriesWritten;
    if (form != Form::WithoutGrant) {
      f_.RightsArea.bytes[RL::RightFlag.offset] = right;
      grantNewEntry();
    }
    return;
  }
  if (form == Form::WithGrantNoRewrite) return;
  file(files::FH_REWRITE, f_.FX01);
  ++stats_.entriesRewritten;
}

// Reads the entry into the record area (its stamp stays there for the entries after it), then
// deletes it. Neither status is looked at.
void MenuUpdate::removeEntry(const Row& row) {
  records::setMenuKey(f_.MenuArea, row.menu, row.entry);
  f_.FX01.FCBKeyId = 0;
  file(files::FH_READ_KEY, f_.FX01);
  file(files::FH_DELETE, f_.FX01);
}

// UT00S stays loaded for the rest of the run; a missing UT00S is passed over.
void MenuUpdate::sectionTitle(const Row& row) {
  records::setPacked(f_.TitleArea, records::SectionTitleRecordLayout::TitleRoot, 0);
  records::setPacked(f_.TitleArea, records::SectionTitleRecordLayout::TitleMenu, row.menu);
  records::setText(f_.TitleArea, records::SectionTitleRecordLayout::TitleText, row.text);
  ++stats_.titleCalls;
  auto r = runtime::callProgram("UT00S", {common_.data(), f_.TitleArea.data()});
  if (r.found) f_.ReturnCode = r.returnCode;
}

void MenuUpdate::grantNewEntry() {
  if (f_.UserTablePending) {
    f_.UserTablePending = false;
    loadUserTable();
  }
  for (const auto& user : f_.UserTable) {
    records::copyField(f_.RightsArea, RL::ClientCode, common_, CA::ClientCode);
    records::setText(f_.RightsArea, RL::UserId, user);
    records::copyField(f_.RightsArea, RL::RightsProgram, f_.MenuArea, ML::EntryProgram);
    records::setText(f_.RightsArea, RL::GrantDate, f_.RunDate);
    records::setText(f_.RightsArea, RL::GrantMark, "1");
    records::fill(f_.RightsArea, RL::RightDetails, ' ');
    file(files::FH_WRITE, f_.FX02);
    if (records::isOk(f_.FileStatus)) ++stats_.rightsWritten;
  }
}

// The client's users of level "N", in key order, each once, as plain user ids from U001 "E". The
// scan ends at the first read that does not return "00", at another client, or when U001 cannot
// be loaded (then nobody is taken: rights must never be written under a stored user key).
void MenuUpdate::loadUserTable() {
  f_.UserTable.clear();
  records::copyField(f_.UserArea, UL::ClientCode, common_, CA::ClientCode);
  records::fill(f_.UserArea, UL::UserKey, 0x00);
  f_.FX00.FCBKeyId = 0;
  f_.FX00.FCBKeyLength = UL::Key.length;
  ++stats_.userReads;
  file(files::FH_START_GREATER, f_.FX00);
  if (!records::isOk(f_.FileStatus)) return;

  auto clientOf = [](records::ConstBytes rec, records::Field f) { return records::packed(rec, f); };
  const auto client = clientOf(common_, CA::ClientCode);
  bool called = false;
  for (;;) {
    ++stats_.userReads;
    file(files::FH_READ_NEXT, f_.FX00);
    if (!records::isOk(f_.FileStatus)) break;
    auto recordClient = clientOf(f_.UserArea, UL::ClientCode);
    bool sameClient = client && recordClient ? *client == *recordClient
                                             : std::equal(f_.UserArea.bytes.begin(),
                                                          f_.UserArea.bytes.begin() + 2,
                                                          common_.begin() + CA::ClientCode.offset);
    if (!sameClient) break;
    if (f_.UserArea.bytes[UL::UserLevel.offset] != 'N') continue;

    records::CodeRequest request = records::codeRequest('E', "");
    records::copyField(request, records::CodeRequestLayout::Code, f_.UserArea, UL::UserKey);
    ++stats_.codeCalls;
    auto r = runtime::callProgram("U001", {request.data()});
    if (!r.found) {
      f_.UserTable.clear();
      break;
    }
    called = true;
    f_.ReturnCode = r.returnCode;
    std::array<std::uint8_t, 10> id;
    records::copyField(id, request, records::CodeRequestLayout::Code);
    if (std::find(f_.UserTable.begin(), f_.UserTable.end(), id) == f_.UserTable.end())
      f_.UserTable.push_back(id);
  }
  if (called && !f_.UserTable.empty()) runtime::unloadProgram("U001");
}

}  // namespace menu::catalogue
