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

MenuUpdate::MenuUpdate(records::Bytes commonArea, UpdaterScreen& screen)
    : common_(commonArea),
      screen_(screen),
      users_(files::indexedFile(kUserFile, userArea_, keyBlock(UL::Key.length).data(),
                                files::ACCESS_DYNAMIC)),
      menu_(files::indexedFile(kMenuFile, menuArea_, keyBlock(ML::Key.length).data(),
                               files::ACCESS_RANDOM)),
      rights_(files::indexedFile(kRightsFile, rightsArea_, keyBlock(RL::Key.length).data(),
                                 files::ACCESS_RANDOM)) {}

MenuUpdate::~MenuUpdate() { closeMenuFiles(); }

void MenuUpdate::file(std::uint16_t op, files::FileControlBlock& fcb) {
  files::EXTFH(op, fcb);
  fileStatus_ = fcb.FCBStatus;
}

// --- main line -----------------------------------------------------------------------------------

int MenuUpdate::run() {
  records::copyField(dialogControl_, common_, CA::DialogControlCopy);
  records::copyField(windowValues_, common_, CA::ShellWindowData);

  startUpdate();
  if (!errorFlag_) updateCatalogue();
  closeMenuFiles();

  records::copyField(common_, CA::DialogControlCopy, dialogControl_);
  records::fill(common_, CA::CallWorkArea, ' ');
  records::copyField(common_, CA::ShellWindowData, windowValues_);
  return returnCode_;
}

void MenuUpdate::startUpdate() {
  records::setText(common_, CA::CurrentProgram, "PX07");
  records::copyField(runDate_, common_, CA::TodayDate);
  if (!openUpdateFiles()) return;
  stampHeader();
}

bool MenuUpdate::openUpdateFiles() {
  struct {
    files::FileControlBlock* fcb;
    const char* id;
  } order[] = {{&users_, "FX00 "}, {&menu_, "FX01 "}, {&rights_, "FX02 "}};
  for (auto& f : order) {
    f.fcb->FCBLockMode = files::LOCK_SHARED;
    file(files::FH_OPEN_I_O, *f.fcb);
    if (!records::isOk(fileStatus_)) {
      openUpdateError(f.id);
      return false;
    }
  }
  return true;
}

void MenuUpdate::openUpdateError(const char* fileId) {
  OpenFailureMessage message;
  std::string_view line = "Fehler - Programmabbruch";
  if (records::isLocked(fileStatus_)) {
    line = "Datei zur Zeit gesperrt - Programmabbruch";
  } else if (records::needsReorg(fileStatus_)) {
    static const auto reorg =
        records::cp850Field<48>(u8"Datei muß reorganisiert werden - Programmabbruch");
    line = std::string_view(reinterpret_cast<const char*>(reorg.data()), reorg.size());
  }
  records::setText(message, OpenFailureLayout::MessageLine, line);
  records::setText(message, OpenFailureLayout::MessageFile, fileId);
  records::setText(message, OpenFailureLayout::MessageOperation, "OPEN");
  message.bytes[OpenFailureLayout::MessageStatus.offset] = fileStatus_.first;
  message.bytes[OpenFailureLayout::MessageStatus.offset + 1] = fileStatus_.second;
  screen_.reportError(dialogControl_, windowValues_, message);
  returnCode_ = screen_.returnCode();
  errorFlag_ = true;
}

// The header is rewritten only when it was read; a missing one ("23") is written new; any other
// status of the read (a lock, a damaged file) leaves it alone.
void MenuUpdate::stampHeader() {
  records::setMenuKey(menuArea_, 0, 0);
  menu_.FCBKeyId = 0;
  file(files::FH_READ_KEY, menu_);
  records::FileStatus read = fileStatus_;
  records::setText(menuArea_, ML::VersionStamp,
                   records::text(common_, {CA::VersionText.offset, ML::VersionStamp.length}));
  if (records::isOk(read))
    file(files::FH_REWRITE, menu_);
  else if (isStatus(read, '2', '3'))
    file(files::FH_WRITE, menu_);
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
    records::setMenuKey(menuArea_, m.oldMenu, m.oldEntry);
    menu_.FCBKeyId = 0;
    file(files::FH_READ_KEY, menu_);
    if (!records::isOk(fileStatus_)) return;
    records::setMenuKey(menuArea_, m.newMenu, m.newEntry);
    file(files::FH_WRITE, menu_);
    if (!records::isOk(fileStatus_) && fileStatus_ != records::kStatusDuplicate) return;
    records::setMenuKey(menuArea_, m.oldMenu, m.oldEntry);
    file(files::FH_DELETE, menu_);
  }
}

void MenuUpdate::closeMenuFiles() {
  for (files::FileControlBlock* fcb : {&users_, &menu_, &rights_}) {
    if (fcb->handle) file(files::FH_CLOSE, *fcb);
  }
}

// --- entries and rights --------------------------------------------------------------------------

void MenuUpdate::writeEntry(const Row& row, const ProgramField& program) {
  records::setMenuKey(menuArea_, row.menu, row.entry);
  menuArea_.bytes[ML::EntryType.offset] = row.type;
  records::setText(menuArea_, ML::EntryText, row.text);
  records::setText(menuArea_, ML::EntryProgram, program);
  menuArea_.bytes[ML::EntryClass.offset] = row.entryClass;
  writeEntryForm(row.form, row.right);
}

void MenuUpdate::writeEntryForm(Form form, std::uint8_t right) {
  file(files::FH_WRITE, menu_);
  if (records::isOk(fileStatus_)) {
    ++stats_.entriesWritten;
    if (form != Form::WithoutGrant) {
      rightsArea_.bytes[RL::RightFlag.offset] = right;
      grantNewEntry();
    }
    return;
  }
  if (form == Form::WithGrantNoRewrite) return;
  file(files::FH_REWRITE, menu_);
  ++stats_.entriesRewritten;
}

// Reads the entry into the record area (its stamp stays there for the entries after it), then
// deletes it. Neither status is looked at.
void MenuUpdate::removeEntry(const Row& row) {
  records::setMenuKey(menuArea_, row.menu, row.entry);
  menu_.FCBKeyId = 0;
  file(files::FH_READ_KEY, menu_);
  file(files::FH_DELETE, menu_);
}

// UT00S stays loaded for the rest of the run; a missing UT00S is passed over.
void MenuUpdate::sectionTitle(const Row& row) {
  records::setPacked(titleArea_, records::SectionTitleRecordLayout::TitleRoot, 0);
  records::setPacked(titleArea_, records::SectionTitleRecordLayout::TitleMenu, row.menu);
  records::setText(titleArea_, records::SectionTitleRecordLayout::TitleText, row.text);
  ++stats_.titleCalls;
  auto r = runtime::callProgram("UT00S", {common_.data(), titleArea_.data()});
  if (r.found) returnCode_ = r.returnCode;
}

void MenuUpdate::grantNewEntry() {
  if (userTablePending_) {
    userTablePending_ = false;
    loadUserTable();
  }
  for (const auto& user : userTable_) {
    records::copyField(rightsArea_, RL::ClientCode, common_, CA::ClientCode);
    records::setText(rightsArea_, RL::UserId, user);
    records::copyField(rightsArea_, RL::RightsProgram, menuArea_, ML::EntryProgram);
    records::setText(rightsArea_, RL::GrantDate, runDate_);
    records::setText(rightsArea_, RL::GrantMark, "1");
    records::fill(rightsArea_, RL::RightDetails, ' ');
    file(files::FH_WRITE, rights_);
    if (records::isOk(fileStatus_)) ++stats_.rightsWritten;
  }
}

// The client's users of level "N", in key order, each once, as plain user ids from U001 "E". The
// scan ends at the first read that does not return "00", at another client, or when U001 cannot
// be loaded (then nobody is taken: rights must never be written under a stored user key).
void MenuUpdate::loadUserTable() {
  userTable_.clear();
  records::copyField(userArea_, UL::ClientCode, common_, CA::ClientCode);
  records::fill(userArea_, UL::UserKey, 0x00);
  users_.FCBKeyId = 0;
  users_.FCBKeyLength = UL::Key.length;
  ++stats_.userReads;
  file(files::FH_START_GREATER, users_);
  if (!records::isOk(fileStatus_)) return;

  auto clientOf = [](records::ConstBytes rec, records::Field f) { return records::packed(rec, f); };
  const auto client = clientOf(common_, CA::ClientCode);
  bool called = false;
  for (;;) {
    ++stats_.userReads;
    file(files::FH_READ_NEXT, users_);
    if (!records::isOk(fileStatus_)) break;
    auto recordClient = clientOf(userArea_, UL::ClientCode);
    bool sameClient = client && recordClient ? *client == *recordClient
                                             : std::equal(userArea_.bytes.begin(),
                                                          userArea_.bytes.begin() + 2,
                                                          common_.begin() + CA::ClientCode.offset);
    if (!sameClient) break;
    if (userArea_.bytes[UL::UserLevel.offset] != 'N') continue;

    records::CodeRequest request = records::codeRequest('E', "");
    records::copyField(request, records::CodeRequestLayout::Code, userArea_, UL::UserKey);
    ++stats_.codeCalls;
    auto r = runtime::callProgram("U001", {request.data()});
    if (!r.found) {
      userTable_.clear();
      break;
    }
    called = true;
    returnCode_ = r.returnCode;
    std::array<std::uint8_t, 10> id;
    records::copyField(id, request, records::CodeRequestLayout::Code);
    if (std::find(userTable_.begin(), userTable_.end(), id) == userTable_.end())
      userTable_.push_back(id);
  }
  if (called && !userTable_.empty()) runtime::unloadProgram("U001");
}

}  // namespace menu::catalogue
