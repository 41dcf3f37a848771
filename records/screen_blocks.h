// The two blocks that the screen routines exchange with the screen run time DSGRUN.
//
// DialogControlBlock (400 bytes) says what to do: start ("N") or end ("Q") the screenset, or run
// the procedure named in DialogProcedure; DSGRUN answers with DialogError and two error details.
// DialogDataBlock carries the window's fields both ways. The shell's block is 48938 bytes; the
// older build GRAVIL has a 48868-byte block whose TitleLine is 20 characters, so that its fields
// from ProgramLabel to MenuStatusField lie 10 bytes earlier; the kept tail at the end of the block
// lies 70 bytes earlier. Both layouts are values of DialogDataLayout, chosen at run time.
//
// Binary numbers in the blocks are unsigned, most significant byte first.
//
//   std::vector<std::uint8_t> data(records::kShellDataLayout.kSize, ' ');
//   records::setText(data, records::kShellDataLayout.TitleLine, "...");
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/field.h"

namespace records {

struct DialogControlLayout {
  static constexpr std::size_t kSize = 400;
  static constexpr Field BlockConstant{0, 4};    // 76 once the screenset is set
  static constexpr Field VersionConstant{4, 1};  // 2
  static constexpr Field DialogError{6, 2};      // non-zero: the screen run time failed
  static constexpr Field ErrorDetail1{8, 2};     // the run time's two details of a failure
  static constexpr Field ErrorDetail2{10, 2};
  static constexpr Field DialogCommand{96, 1};   // "N" start, "Q" end (kDialogCommandWhenStarted)
  static constexpr Field DialogProcedure{100, 32};
  static constexpr Field ScreensetName{144, 256};

  // Set-up by kind (InitDialogControl): binary zero ranges and blank ranges; byte 5 untouched.
  static constexpr Field kZero[] = {{0, 5}, {6, 14}, {84, 6}, {97, 3}, {132, 2}, {142, 2}};
  static constexpr Field kBlank[] = {{20, 64}, {90, 6}, {96, 1}, {100, 32}, {134, 8}, {144, 256}};
};
using DialogControlBlock = Record<DialogControlLayout>;

// DialogCommand of a box that may wait for the screen: asked for before the screenset is started,
// the box is kept and shown right after the start call (a program that runs before the screen).
inline constexpr char kDialogCommandWhenStarted = 'W';

// Values the run time puts in DialogError (its details carry the run time's own numbers).
inline constexpr unsigned kDialogErrorNotStarted = 1;     // a procedure before the start call
inline constexpr unsigned kDialogErrorBadControl = 2;     // constants or screenset name wrong
inline constexpr unsigned kDialogErrorNoProcedure = 3;    // no such procedure in the screenset
inline constexpr unsigned kDialogErrorNoTerminal = 4;     // the terminal cannot be used
inline constexpr unsigned kDialogErrorScript = 5;         // scripted screen: no script / script ended
inline constexpr unsigned kDialogErrorBadCommand = 6;     // DialogCommand neither "N" nor "Q"

// The text of a box (MessageText, 82 bytes), which goes to the front of the data block's BoxText:
// the message line, then the file id (or program name), the operation and the file status that
// the box's detail line shows.
struct BoxTextLayout {
  static constexpr std::size_t kSize = 82;
  static constexpr Field MessageLine{0, 70};
  static constexpr Field MessageFile{70, 5};       // file id "FX00 " or program name
  static constexpr Field MessageOperation{75, 4};  // "OPEN", "REWR"
  static constexpr Field MessageStatus{79, 2};     // the file status (two raw bytes)
  static constexpr Field Spare{81, 1};             // the character read after a failure
};

// The events that DSGRUN leaves in ScreenEvent (the second byte of EventField).
namespace screen_event {
inline constexpr std::uint8_t kEscape = 0;
inline constexpr std::uint8_t kF1 = 1;         // F1 to F10 are 1 to 10
inline constexpr std::uint8_t kF10 = 10;
inline constexpr std::uint8_t kSelect = 48;    // Enter, or a double click on a row
inline constexpr std::uint8_t kShiftF7 = 53;
inline constexpr std::uint8_t kShiftF8 = 54;
inline constexpr std::uint8_t kF11 = 91;       // F11 and F12 are 91 and 92
inline constexpr std::uint8_t kNone = 99;      // put into EventField before the menu is shown
// The event of function key n (1 to 12).
constexpr std::uint8_t functionKey(int n) { return static_cast<std::uint8_t>(n <= 10 ? n : 80 + n); }
}  // namespace screen_event

// The actions of the menu: what an event means once the function-key map of CommonArea has
// turned a key into an action (Esc and select pass unmapped). Actions 1 to 10 have captions.
namespace screen_action {
inline constexpr std::uint8_t kBack = screen_event::kEscape;
inline constexpr std::uint8_t kInfo = 2;
inline constexpr std::uint8_t kLock = 3;
inline constexpr std::uint8_t kCalculator = 4;
inline constexpr std::uint8_t kCalendar = 6;
inline constexpr std::uint8_t kHelp = 10;
inline constexpr std::uint8_t kSelect = screen_event::kSelect;  // '0'
inline constexpr std::uint8_t kLastCaptioned = 10;
}  // namespace screen_action

struct DialogDataLayout {
  std::size_t kSize;
  Field WindowValues;       // two 4-byte values, the screenset's; saved around program calls
  Field Preset2Field;
  Field MenuValueField;     // 8 characters: signed 4 digits (sign in the 4th) and 4 digits
  Field Preset1Field;
  Field EventField;         // 2 bytes binary; its second byte is ScreenEvent
  Field ScreenEvent;
  Field FKeyCaptions;       // nine captions of 6 characters, F1 to F9
  Field TypeField;
  Field HeaderField;
  Field ClientField;
  Field EntryTextField;
  Field TitleLine;
  Field ProgramLabel;
  Field ProgramField;
  Field RightField;
  Field DateField;
  Field BoxText;
  Field BoxAnswer;
  Field BoxTitle;
  Field MenuListTexts;      // 99 texts of 40 characters
  Field MenuListCount;      // 4 digits
  Field MenuListSelection;  // 4 digits, 0 = none, else 1..count
  Field MenuListTop;        // 4 digits, the first row shown
  Field LockBannerField;
  Field MenuStatusField;
  Field SpareDigits[3];     // three digit groups of 4, "0000", not used
  Field KeptTail;           // not set by the set-up, keeps what it holds

  static constexpr std::size_t kListRows = 99;
  static constexpr std::size_t kListTextWidth = 40;
  static constexpr std::size_t kCaptionWidth = 6;

  constexpr Field fkeyCaption(std::size_t key) const {  // key 1..9
    return {FKeyCaptions.offset + (key - 1) * kCaptionWidth, kCaptionWidth};
  }
  constexpr Field menuListText(std::size_t row) const {  // row 1..99
    return {MenuListTexts.offset + (row - 1) * kListTextWidth, kListTextWidth};
  }
};

// The data block of a build whose block is `size` bytes and whose TitleLine holds `titleLength`
// characters: the fields up to TitleLine lie at the same place in both builds, every field from
// ProgramLabel on lies as much earlier as TitleLine is shorter than the shell's 30 characters, and
// KeptTail is the 30 bytes before the block's last byte.
constexpr DialogDataLayout dialogDataLayout(std::size_t size, std::size_t titleLength) {
  constexpr std::size_t kShellTitleLength = 30, kTailLength = 30;
  const std::size_t earlier = kShellTitleLength - titleLength;
  auto after = [earlier](std::size_t shellOffset, std::size_t length) { return Field{shellOffset - earlier, length}; };
  return {
      .kSize = size,
      .WindowValues = {883, 8},
      .Preset2Field = {2502, 4},
      .MenuValueField = {2512, 8},
      .Preset1Field = {2786, 4},
      .EventField = {2790, 2},
      .ScreenEvent = {2791, 1},
      .FKeyCaptions = {2792, 54},
      .TypeField = {2852, 6},
      .HeaderField = {2868, 40},
      .ClientField = {2908, 3},
      .EntryTextField = {2911, 40},
      .TitleLine = {2951, titleLength},
      .ProgramLabel = after(2984, 11),
      .ProgramField = after(2995, 5),
      .RightField = after(3040, 1),
      .DateField = after(3041, 8),
      .BoxText = after(3057, 100),
      .BoxAnswer = after(3157, 1),
      .BoxTitle = after(3178, 40),
      .MenuListTexts = after(3218, 3960),
      .MenuListCount = after(7178, 4),
      .MenuListSelection = after(7186, 4),
      .MenuListTop = after(7194, 4),
      .LockBannerField = after(7202, 40),
      .MenuStatusField = after(7242, 20),
      .SpareDigits = {after(7182, 4), after(7190, 4), after(7198, 4)},
      .KeptTail = {size - 1 - kTailLength, kTailLength},
  };
}

// The shell's data block (48938 bytes).
inline constexpr DialogDataLayout kShellDataLayout = dialogDataLayout(48938, 30);

// GRAVIL's data block (48868 bytes): TitleLine 20 characters, the fields from ProgramLabel to
// MenuStatusField 10 bytes earlier, KeptTail 70 bytes earlier (it ends one byte before the block).
inline constexpr DialogDataLayout kGravilDataLayout = dialogDataLayout(48868, 20);

static_assert(kShellDataLayout.MenuListTexts.end() == kShellDataLayout.MenuListCount.offset);
static_assert(kGravilDataLayout.MenuListTexts.end() == kGravilDataLayout.MenuListCount.offset);
static_assert(kShellDataLayout.FKeyCaptions.length == 9 * DialogDataLayout::kCaptionWidth);
static_assert(kShellDataLayout.KeptTail.offset == 48907 && kGravilDataLayout.KeptTail.offset == 48837);
static_assert(kGravilDataLayout.ProgramLabel.offset == 2974 && kGravilDataLayout.BoxAnswer.offset == 3147 &&
              kGravilDataLayout.MenuStatusField.offset == 7232 && kGravilDataLayout.SpareDigits[2].offset == 7188);

}  // namespace records
