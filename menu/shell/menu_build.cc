// Building one menu from FX01.DAT for the current user, and the status text of the window.
#include <algorithm>
#include <cstdio>
#include <string>

#include "menu/shell/shell.h"
#include "platform/runtime/call.h"

namespace menu::shell {

using namespace platform::files;
namespace rt = platform::runtime;
using M = records::MenuRecordLayout;

using records::copyField;

namespace {

// Forms of the status text by program id.
constexpr std::string_view kPeriodPrograms[] = {"PMB0", "PM7B", "PM6W"};
constexpr std::string_view kPositionPrograms[] = {"PM49", "PM44", "PM2A", "PL36", "PM45", "PM4F"};

// A program id of the status forms is compared as five characters: the id and a blank.
bool listed(std::string_view id5, std::span<const std::string_view> ids) {
  constexpr std::size_t kIdLength = M::EntryProgram.length;
  return std::any_of(ids.begin(), ids.end(), [id5](std::string_view id) {
    return id5.substr(0, kIdLength) == id && id5[kIdLength] == ' ';
  });
}

// The status text's forms: A and B show at most the first four characters of the period code;
// C and D a count right-aligned in six characters, a blank and the word.
constexpr std::size_t kCodeShown = 4;
constexpr std::size_t kCountWidth = 6;

// A count right-aligned in `out`, all "*" when it does not fit.
void setCount(std::span<std::uint8_t> out, long long n) {
  std::string s = std::to_string(n);
  if (s.size() > out.size()) s.assign(out.size(), '*');
  std::fill(out.begin(), out.end(), ' ');
  std::copy(s.begin(), s.end(), out.end() - static_cast<std::ptrdiff_t>(s.size()));
}

}  // namespace

void Shell::ResetPosition() {
  const auto& D = screen_.layout();
  records::setText(screen_.data(), D.MenuListTop, "0001");
  records::setText(screen_.data(), D.MenuListSelection, "0001");
}

bool Shell::EntryVisible() {
  const auto& L = area();
  std::uint8_t level = f_.CommonArea[L.UserLevel.offset];
  auto program = records::text(f_.MenuArea, M::EntryProgram);
  std::uint8_t entryClass = f_.MenuArea.bytes[M::EntryClass.offset];
  if (level == 'M') return true;
  if (level == 'H' && program == "PB81") return true;
  if (entryClass == 'M') return false;
  if (level == 'H') return true;
  if (records::isBlank(f_.MenuArea, M::EntryProgram)) return true;
  // A program entry for a normal user: listed only with the user's rights record.
  using R = records::RightsRecordLayout;
  copyField(f_.RightsArea, R::ClientCode, f_.CommonArea, L.ClientCode);
  copyField(f_.RightsArea, R::UserId, f_.CommonArea, L.UserId);
  copyField(f_.RightsArea, R::RightsProgram, f_.MenuArea, M::EntryProgram);
  f_.FX02.FCBKeyId = 0;
  f_.FX02.FCBKeyLength = R::Key.length;
  fileOp(FH_START_EQUAL, f_.FX02);
  return records::isOk(f_.FX02.FCBStatus);
}

void Shell::BuildMenu() {
  f_.StatusWork.fill(' ');
  f_.EntryIndex = 0;
  f_.clearMenuTable();
  copyField(f_.MenuArea, M::MenuNumber, f_.CurrentMenu);
  records::setPacked(f_.MenuArea, M::MenuRoot, 0);
  records::setPacked(f_.MenuArea, M::EntryNumber, 0);
  f_.FX01.FCBKeyId = 0;
  f_.FX01.FCBKeyLength = M::Key.length;
  fileOp(FH_START_NOT_LESS, f_.FX01);
  if (!records::isNoRecord(f_.FX01.FCBStatus)) {
    for (;;) {
      fileOp(FH_READ_NEXT, f_.FX01);
      // The end of the file ends the menu; so does a read that fails otherwise, with what has
      // been listed so far. A file that needs reorganising (a record of another length, a
      // damaged store) says so rather than leaving the menu short without a word.
      if (!records::isOk(f_.FX01.FCBStatus)) {
        if (records::needsReorg(f_.FX01.FCBStatus)) {
          setMessage(u8"Datei muß reorganisiert werden", "FX01 ", "READ");
          screen_.setMessageStatus(f_.FX01.FCBStatus);
          screen_.BoxErrorOk();
        }
        break;
      }
      if (records::packedIsZero(f_.MenuArea, M::MenuNumber) &&
          records::packedIsZero(f_.MenuArea, M::EntryNumber))
        continue;  // the header record
      if (!std::equal(f_.CurrentMenu.begin(), f_.CurrentMenu.end(),
                      f_.MenuArea.bytes.begin() + M::MenuNumber.offset))
        break;     // the next menu begins
      if (!EntryVisible()) continue;
      if (!records::isBlank(f_.MenuArea, M::EntryProgram)) {
        copyField(f_.LastCalledProgram, f_.MenuArea, M::EntryProgram);
        StatusText();
      }
      // 99 slots: once they are full, each further entry takes the place of the last one.
      if (f_.EntryIndex < kMenuSlots) ++f_.EntryIndex;
      MenuItem& item = f_.MenuTable[f_.EntryIndex - 1];
      auto number = records::packed(f_.MenuArea, M::EntryNumber).value_or(0);
      records::setDigits(item.ItemNumber, records::whole(item.ItemNumber),
                         static_cast<std::uint64_t>(number < 0 ? -number : number));
      copyField(item.ItemText, f_.MenuArea, M::EntryText);
      copyField(item.ItemProgram, f_.MenuArea, M::EntryProgram);
      item.ItemType = f_.MenuArea.bytes[M::EntryType.offset];
    }
  }
  ListMenu();
}

void Shell::ListMenu() {
  const auto& D = screen_.layout();
  for (std::size_t row = 1; row <= kMenuSlots; ++row) {
    if (row <= f_.EntryIndex)
      copyField(screen_.data(), D.menuListText(row), f_.MenuTable[row - 1].ItemText);
    else
      records::fill(screen_.data(), D.menuListText(row), ' ');
  }
  records::setDigits(screen_.data(), D.MenuListCount, f_.EntryIndex);
}

void Shell::callCount(std::string_view program, bool positions) {
  const auto& L = area();
  auto r = rt::callProgram(program, {f_.CommonArea.data()}, rt::NotFound::Detect);
  rt::unloadProgram(program);
  if (!r.found) {
    f_.ReturnCode = 0;  // nothing counted: the status text stays as it was
    return;
  }
  f_.ReturnCode = r.returnCode;
  f_.StatusWork.fill(' ');
  long long n = 0;
  bool valid = true;
  if (positions) {
    auto v = records::packed(f_.CommonArea, L.PositionCount);
    valid = v.has_value();
    n = v.value_or(0);
  } else {
    n = static_cast<long long>(records::binaryLE(f_.CommonArea, L.AddressCount));
  }
  if (valid)
    setCount(std::span(f_.StatusWork).first(kCountWidth), n);
  else
    std::fill_n(f_.StatusWork.begin(), kCountWidth, '*');
  records::setText(f_.StatusWork, {kCountWidth + 1, f_.StatusWork.size() - kCountWidth - 1},
                   positions ? "Positionen" : "Adressen");
}

void Shell::StatusText() {
  const auto& L = area();
  std::string_view id = records::view(f_.LastCalledProgram);
  if (listed(id, kPeriodPrograms)) {
    f_.StatusWork.fill(' ');
    auto text = records::text(f_.CommonArea, L.PeriodText);
    auto code = records::text(f_.CommonArea, L.PeriodCode);
    // Each part ends at its first pair of blanks; the code starts after the text and one blank.
    std::size_t t = text.size();
    for (std::size_t p = 0; p + 1 < text.size(); ++p)
      if (text[p] == ' ' && text[p + 1] == ' ') {
        t = p;
        break;
      }
    std::copy_n(text.begin(), t, f_.StatusWork.begin());
    std::size_t c = kCodeShown;
    for (std::size_t p = 0; p + 1 < kCodeShown; ++p)
      if (code[p] == ' ' && code[p + 1] == ' ') {
        c = p;
        break;
      }
    std::copy_n(code.begin(), std::min(c, f_.StatusWork.size() - (t + 1)),
                f_.StatusWork.begin() + static_cast<std::ptrdiff_t>(t + 1));
  } else if (records::equals(f_.LastCalledProgram, {0, f_.LastCalledProgram.size()}, "PM7Z")) {
    f_.StatusWork.fill(' ');
    copyField(f_.StatusWork, {0, kCodeShown}, f_.CommonArea, L.PeriodCode);  // its first four digits
  } else if (listed(id, kPositionPrograms)) {
    callCount("UM21", true);
  } else if (listed(id, build_.addressCountPrograms)) {
    callCount("UM30", false);
  }
  copyField(screen_.data(), screen_.layout().MenuStatusField, f_.StatusWork);
}

}  // namespace menu::shell
