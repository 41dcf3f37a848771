// The shell's fields: the working storage that its procedures share, in one struct that the Shell
// owns (menu/shell/shell.h) and keeps to itself. The names are the shell's own: CommonArea, the
// record areas and control blocks of its four files, the menu table and stack, and what one
// procedure hands the next.
//
// A ShellFields starts with the values the shell starts with (blanks, "0" digits, the menu table
// empty, the stack at its first level); it holds control blocks that point into its own record
// areas, so it is neither copied nor moved.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/files/extfh.h"
#include "records/common_area.h"
#include "records/menu_files.h"
#include "records/requests.h"

namespace menu::shell {

inline constexpr std::size_t kMenuSlots = 99;    // rows of one menu
inline constexpr std::size_t kStackLevels = 20;  // levels of submenus

// One slot of MenuTable.
struct MenuItem {
  std::array<std::uint8_t, 3> ItemNumber;   // digits
  std::array<std::uint8_t, 5> ItemProgram;  // program id and a blank; blanks: a submenu
  std::uint8_t ItemType;
  std::array<std::uint8_t, 40> ItemText;
};

// One level of MenuStack.
struct MenuLevel {
  std::array<std::uint8_t, 3> LevelMenu;    // digits
  std::array<std::uint8_t, 40> LevelTitle;
  std::uint16_t SavedPosition;              // last two digits of top, then of selection
};

struct ShellFields {
  // CommonArea in the initial image of `layout`.
  explicit ShellFields(const records::CommonAreaLayout& layout);
  ShellFields(const ShellFields&) = delete;
  ShellFields& operator=(const ShellFields&) = delete;

  void clearMenuStack();  // every level "000", "0" titles, position 0
  void clearMenuTable();  // every slot number "000", blank program, type and text

  std::vector<std::uint8_t> CommonArea;
  std::int32_t ReturnCode = 0;

  // the program calls
  std::array<std::uint8_t, 20> CommandLineText;
  std::array<std::uint8_t, 10> ProgramToCall;
  std::array<std::uint8_t, 5> LastCalledProgram;
  std::uint8_t NewInMenuFlag = ' ';
  std::uint8_t OpenFailedFlag = ' ';
  records::ProfileRecord ProfileRecord;

  // record areas (blank until something is read into them) and control blocks
  records::FT00Record SystemArea;
  records::UserRecord UserArea;
  records::MenuRecord MenuArea;
  records::RightsRecord RightsArea;
  platform::files::FileControlBlock FT00;
  platform::files::FileControlBlock FX00;
  platform::files::FileControlBlock FX01;
  platform::files::FileControlBlock FX02;

  // navigation
  std::array<std::uint8_t, 2> CurrentMenu;  // packed, three digits
  std::array<std::uint8_t, 40> CurrentTitle;
  std::array<MenuLevel, kStackLevels> MenuStack;
  std::uint16_t StackDepth = 1;
  std::uint16_t EntryIndex = 0;
  std::array<MenuItem, kMenuSlots> MenuTable;
  std::array<std::uint8_t, 19> StatusWork;
  std::array<std::uint8_t, 40> LockBanner;
  records::TitleRequest TitleRequest;
};

}  // namespace menu::shell
