// The menu loop: a state machine over the steps of the menu. Every step returns the next one, so
// a working day of navigation runs without growing the stack.
#include <algorithm>
#include <string>

#include "menu/shell/shell.h"
#include "platform/runtime/call.h"
#include "records/cp850.h"

namespace menu::shell {

using namespace platform::files;
namespace rt = platform::runtime;

namespace {

// The top menu's title and the banner shown while the system is locked, each built at compile time
// as a 40-byte CP850 field.
constexpr auto kTopTitle = records::cp850Field<40>(u8"A n w e n d u n g e n");
constexpr auto kLockBanner = records::cp850Field<40>(u8"  System für Normalbenutzer gesperrt!   ");
// The shell's captions of the actions 1 to 9.
//                                    1:"      " 2:" Info " 3:"Sperre" 4:"Rechn." 5:"      " 6:"Kalend"
constexpr auto kShellCaptions = records::cp850Field<54>(u8"       Info SperreRechn.      Kalend");

}  // namespace

using records::copyField;
using records::view;
namespace action = records::screen_action;

// Returns the menu row chosen on screen, or null when EntryIndex is 0, above the count shown on
// screen or above kMenuSlots. EntryIndex is 1-based: with a count of 3, index 3 gives MenuTable[2]
// and index 4 gives null.
MenuItem* Shell::selectedItem() {
  auto count = records::digits(screen_.data(), screen_.layout().MenuListCount).value_or(0);
  if (f_.EntryIndex == 0 || f_.EntryIndex > count || f_.EntryIndex > kMenuSlots) return nullptr;
  return &f_.MenuTable[f_.EntryIndex - 1];
}

// Reads FT00 by key 0 with the system key set, leaving the record in SystemArea, where callers
// find the lock flag. The caller decides what a failed status means.
records::FileStatus Shell::readSystemRecord() {
  records::setSystemKey(f_.SystemArea);
  f_.FT00.FCBKeyId = 0;
  fileOp(FH_READ_KEY, f_.FT00);
  return f_.FT00.FCBStatus;
}

// Depth 1 is the top menu and its stack slot is slot 0. MenuBack checks for depth 1 to ask whether
// to leave the system, so the depth must start at 1, not 0.
void Shell::MenuLoop() {
  f_.StackDepth = 1;
  f_.clearMenuStack();
  ResetPosition();
  MenuStep step = MenuStep::MenuTop;
  while (step != MenuStep::End) step = Step(step);
}

// MenuTop sets the top title and BuildMenu fills the list. Every other step is a method that picks
// its own successor. A step that is not known ends the loop.
MenuStep Shell::Step(MenuStep step) {
  switch (step) {
    case MenuStep::MenuTop:
      f_.CurrentTitle = kTopTitle;
      return MenuStep::BuildMenu;
    case MenuStep::BuildMenu:
      BuildMenu();
      return MenuStep::CheckSystemLock;
    case MenuStep::CheckSystemLock: return CheckSystemLock();
    case MenuStep::SystemLocked: return SystemLocked();
    case MenuStep::MenuEvent: return MenuEvent();
    case MenuStep::MenuBack: return MenuBack();
    case MenuStep::ConfirmExit: return ConfirmExit();
    case MenuStep::SelectItem: return SelectItem();
    case MenuStep::SetTitle: return SetTitle();
    case MenuStep::RecheckLock: return RecheckLock();
    case MenuStep::RunItem: return RunItem();
    case MenuStep::OpenSubmenu: return OpenSubmenu();
    case MenuStep::End: break;
  }
  return MenuStep::End;
}

MenuStep Shell::CheckSystemLock() {
  // The status is not looked at: after a failed read the flag as last read decides.
  readSystemRecord();
  if (f_.SystemArea.bytes[records::FT00RecordLayout::SystemLockFlag.offset] == 'J')
    return MenuStep::SystemLocked;
  // Clears a banner left over from an earlier lock, so it disappears once the flag is no longer J.
  f_.LockBanner.fill(' ');
  return MenuStep::MenuEvent;
}

// A privileged user sees the banner and keeps working. Anyone else gets an information box and the
// menu loop ends.
MenuStep Shell::SystemLocked() {
  f_.LockBanner = kLockBanner;
  if (isPrivileged()) return MenuStep::MenuEvent;
  screen_.setMessageLine(u8"Programmaufruf durch Administrator z.Z. gesperrt.");
  screen_.BoxInformation();
  return MenuStep::End;
}

// Resets the event, fills in the title, captions and banner, and shows the menu. The selected row
// is capped at 9999 so it fits the 16-bit EntryIndex; selectedItem later rejects any row above the
// list count.
MenuStep Shell::MenuEvent() {
  const auto& D = screen_.layout();
  records::setBinaryBE(screen_.data(), D.EventField, records::screen_event::kNone);
  records::setText(screen_.data(), D.BoxTitle, view(f_.CurrentTitle));
  screen_.setCaptions(kShellCaptions);
  records::setText(screen_.data(), D.LockBannerField, view(f_.LockBanner));
  screen_.ShowMenu();
  records::setText(common(), area().MenuValue, records::text(screen_.data(), D.MenuValueField));
  f_.EntryIndex = static_cast<std::uint16_t>(
      std::min<std::uint64_t>(records::digits(screen_.data(), D.MenuListSelection).value_or(0), 9999));
  return dispatch();
}

// Pops one level: the menu number, title and list position saved by OpenSubmenu. SavedPosition
// packs top*100+selection, so 1207 becomes "1207", giving top "0012" and selection "0007". At
// depth 1 the step is MenuTop, which puts back the fixed top title.
MenuStep Shell::MenuBack() {
  const auto& D = screen_.layout();
  f_.StatusWork.fill(' ');
  records::fill(screen_.data(), D.MenuStatusField, ' ');
  if (f_.StackDepth == 1) return MenuStep::ConfirmExit;
  --f_.StackDepth;
  const MenuLevel& level = f_.MenuStack[f_.StackDepth - 1];
  auto menu = records::digits(level.LevelMenu, records::whole(level.LevelMenu)).value_or(0);
  records::setPacked(f_.CurrentMenu, records::whole(f_.CurrentMenu), static_cast<std::int64_t>(menu));
  f_.CurrentTitle = level.LevelTitle;
  char pos[5];
  std::snprintf(pos, sizeof pos, "%04u", static_cast<unsigned>(level.SavedPosition % 10000));
  records::setText(screen_.data(), D.MenuListTop, std::string("00") + std::string(pos, 2));
  records::setText(screen_.data(), D.MenuListSelection, std::string("00") + std::string(pos + 2, 2));
  return f_.StackDepth == 1 ? MenuStep::MenuTop : MenuStep::BuildMenu;
}

// Only the answer J ends the loop. Any other answer shows the menu again.
MenuStep Shell::ConfirmExit() {
  screen_.setMessageLine(u8"Wollen Sie das System verlassen?");
  screen_.BoxQuestion();
  return screen_.boxAnswer() == 'J' ? MenuStep::End : MenuStep::CheckSystemLock;
}

// An entry with a blank program opens a submenu. A program entry carries its type into the common
// area. Privileged users get right J with blank details. Anyone else needs a rights record keyed
// by client, user and program; without one, a warning is shown and the program is cleared.
MenuStep Shell::SelectItem() {
  const auto& L = area();
  // Nothing selected, or a row beyond the list: nothing to do.
  MenuItem* item = selectedItem();
  if (!item) return MenuStep::CheckSystemLock;
  if (records::isBlank(item->ItemProgram)) return MenuStep::OpenSubmenu;
  copyField(f_.ProgramToCall, item->ItemProgram, {0, item->ItemProgram.size()});
  f_.CommonArea[L.SelectedEntryType.offset] = item->ItemType;
  if (isPrivileged()) {
    f_.CommonArea[L.ProgramRight.offset] = 'J';
    records::fill(common(), L.ProgramRightDetails, ' ');
    return MenuStep::SetTitle;
  }
  using R = records::RightsRecordLayout;
  copyField(f_.RightsArea, R::ClientCode, f_.CommonArea, L.ClientCode);
  copyField(f_.RightsArea, R::UserId, f_.CommonArea, L.UserId);
  copyField(f_.RightsArea, R::RightsProgram, f_.ProgramToCall, {0, R::RightsProgram.length});
  f_.FX02.FCBKeyId = 0;
  fileOp(FH_READ_KEY, f_.FX02);
  if (!records::isOk(f_.FX02.FCBStatus)) {
    screen_.setMessageLine(u8"Sie sind nicht berechtigt!  ");
    screen_.setMessageStatus(f_.FX02.FCBStatus);
    f_.ProgramToCall.fill(' ');
    screen_.BoxWarning();
    return MenuStep::CheckSystemLock;
  }
  f_.CommonArea[L.ProgramRight.offset] = f_.RightsArea.bytes[R::RightFlag.offset];
  copyField(f_.CommonArea, L.ProgramRightDetails, f_.RightsArea, R::RightDetails);
  return MenuStep::SetTitle;
}

// Reached only from SelectItem, after selectedItem has checked EntryIndex. U007 rewrites the title
// request built from the entry text, and its text becomes the window title.
MenuStep Shell::SetTitle() {
  const auto& L = area();
  const MenuItem& item = f_.MenuTable[f_.EntryIndex - 1];
  records::setText(common(), L.SelectedEntryText, view(item.ItemText));
  f_.TitleRequest = records::titleRequest(view(item.ItemText));
  auto r = rt::callProgram("U007", {f_.TitleRequest.data()}, rt::NotFound::Detect);
  // Without U007 the entry's own text becomes the title; the program still runs.
  f_.ReturnCode = r.found ? r.returnCode : 0;
  rt::unloadProgram("U007");
  records::setText(common(), L.WindowTitle, records::text(f_.TitleRequest, records::TitleRequestLayout::Text));
  return MenuStep::RecheckLock;
}

// Stricter than CheckSystemLock: for a normal user, a failed read of the system record counts as
// locked. Reached from SetTitle and directly from the calculator and calendar actions, which skip
// the rights check.
MenuStep Shell::RecheckLock() {
  if (isPrivileged()) return MenuStep::RunItem;
  if (!records::isOk(readSystemRecord()) ||
      f_.SystemArea.bytes[records::FT00RecordLayout::SystemLockFlag.offset] == 'J') {
    f_.ProgramToCall.fill(' ');
    return MenuStep::SystemLocked;
  }
  return MenuStep::RunItem;
}

// The menu files are closed and saved around the program call and opened again afterwards. If they
// cannot be reopened, the loop ends instead of showing a menu without files.
MenuStep Shell::RunItem() {
  CloseAndSave();
  CallProgram();
  OpenMenuFiles();
  if (f_.OpenFailedFlag == 'J') return MenuStep::End;
  StatusText();
  return MenuStep::CheckSystemLock;
}

// Saves the current menu in the slot at depth-1 and then goes one level deeper. Once kStackLevels
// is reached the depth stays put, so a deeper submenu overwrites the last slot. Top 0012 and
// selection 0007 are saved as 1207; only two digits of each survive.
MenuStep Shell::OpenSubmenu() {
  const auto& D = screen_.layout();
  const MenuItem& item = f_.MenuTable[f_.EntryIndex - 1];
  MenuLevel& level = f_.MenuStack[f_.StackDepth - 1];
  auto menu = records::packed(f_.CurrentMenu, records::whole(f_.CurrentMenu)).value_or(0);
  records::setDigits(level.LevelMenu, records::whole(level.LevelMenu), static_cast<std::uint64_t>(menu < 0 ? -menu : menu));
  level.LevelTitle = f_.CurrentTitle;
  auto top = records::digits(screen_.data(), D.MenuListTop).value_or(0);
  auto sel = records::digits(screen_.data(), D.MenuListSelection).value_or(0);
  level.SavedPosition = static_cast<std::uint16_t>((top % 100) * 100 + sel % 100);
  if (f_.StackDepth < kStackLevels) ++f_.StackDepth;
  auto number = records::digits(item.ItemNumber, records::whole(item.ItemNumber)).value_or(0);
  records::setPacked(f_.CurrentMenu, records::whole(f_.CurrentMenu), static_cast<std::int64_t>(number));
  f_.CurrentTitle = item.ItemText;
  records::setText(screen_.data(), D.BoxTitle, view(item.ItemText));
  ResetPosition();
  return MenuStep::BuildMenu;
}

// Back, Select and Lock lead to their own steps. Lock does nothing for a normal user; after a
// toggle it returns straight to MenuEvent, because LockToggle has already set the banner. Any
// other action shows the menu again.
MenuStep Shell::dispatch() {
  const auto& L = area();
  switch (screen_.actionCode()) {
    case action::kBack:
      return MenuStep::MenuBack;
    // Help request 1 with PX01 as the program asks for help on the menu itself.
    case action::kHelp:
      f_.CommonArea[L.HelpRequest.offset] = '1';
      records::setText(common(), L.CurrentProgram, "PX01");
      screen_.CallHelp();
      return MenuStep::CheckSystemLock;
    case action::kInfo:
      ItemHelp();
      return MenuStep::CheckSystemLock;
    case action::kLock:
      if (!isPrivileged()) return MenuStep::CheckSystemLock;
      LockToggle();
      return MenuStep::MenuEvent;
    case action::kCalculator:
      records::setText(f_.ProgramToCall, records::whole(f_.ProgramToCall), "PX98");
      return MenuStep::RecheckLock;
    case action::kCalendar:
      records::setText(common(), L.CalendarParameter, "000000000");
      records::setText(f_.ProgramToCall, records::whole(f_.ProgramToCall), "PX97");
      return MenuStep::RecheckLock;
    case action::kSelect:
      return MenuStep::SelectItem;
    default:
      return MenuStep::CheckSystemLock;
  }
}

void Shell::ItemHelp() {
  const auto& L = area();
  MenuItem* item = selectedItem();
  if (!item) return;  // nothing selected: no entry to tell about
  f_.CommonArea[L.HelpRequest.offset] = 'I';
  if (records::isBlank(item->ItemProgram)) {
    std::string number(view(item->ItemNumber));
    records::setText(common(), L.CurrentProgram, number + " ");
  } else {
    records::setText(common(), L.CurrentProgram, view(item->ItemProgram).substr(0, 4));
  }
  records::setText(common(), L.HelpText, view(item->ItemText));
  screen_.CallHelp();
}

// Puts FT00 back the way the menu reads it: open for input with a shared lock.
void Shell::reopenSystemFileForInput() {
  fileOp(FH_CLOSE, f_.FT00);
  f_.FT00.FCBLockMode = LOCK_SHARED;
  fileOp(FH_OPEN_INPUT, f_.FT00);
}

// Opens FT00 for update and reads the system record, each through whileLocked. If either does not
// end OK, FT00 is reopened for input and the flag is left as it is. Otherwise J and N are swapped,
// together with the banner, and the record is rewritten. Every path ends with FT00 open for input.
void Shell::LockToggle() {
  using F = records::FT00RecordLayout;
  fileOp(FH_CLOSE, f_.FT00);
  auto opened = whileLocked(f_.FT00, "FT00 ", [this] {
    f_.FT00.FCBLockMode = LOCK_SHARED;
    fileOp(FH_OPEN_I_O, f_.FT00);
  });
  if (!records::isOk(opened)) {
    reopenSystemFileForInput();  // the flag stays as it is
    return;
  }
  if (!records::isOk(whileLocked(f_.FT00, "FT00 ", [this] { readSystemRecord(); }))) {
    reopenSystemFileForInput();
    return;
  }
  std::uint8_t& flag = f_.SystemArea.bytes[F::SystemLockFlag.offset];
  // Kept so that the flag in SystemArea and the banner can be put back if the rewrite fails.
  const std::uint8_t stored = flag;
  if (flag == 'J') {
    flag = 'N';
    f_.LockBanner.fill(' ');
  } else {
    flag = 'J';
    f_.LockBanner = kLockBanner;
  }
  fileOp(FH_REWRITE, f_.FT00);
  if (!records::isOk(f_.FT00.FCBStatus)) {
    // Not toggled: say so, and show what is stored.
    setMessage(u8"Fehler!", "FT00 ", "REWR");
    screen_.setMessageStatus(f_.FT00.FCBStatus);
    screen_.BoxErrorOk();
    flag = stored;
    if (stored == 'J')
      f_.LockBanner = kLockBanner;
    else
      f_.LockBanner.fill(' ');
  }
  reopenSystemFileForInput();
}

}  // namespace menu::shell
