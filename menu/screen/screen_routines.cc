/*
 * Drives the screen run time DSGRUN through two byte blocks held in f_. The first is a control
 * block whose fields are set to zeros, blanks or constants. The second is a data block sized by
 * the build's layout, which carries the window's fields both ways. A caller initialises both
 * blocks, starts the screenset, then names a procedure and runs it: RunProcedure copies
 * MessageText into BoxText, and CallDSGRUN makes the call, blanks the procedure name, stops the
 * run on a reported error, and otherwise blanks the message and turns the returned event into an
 * action code through the CommonArea's function-key map. ShowMenu fills the menu window from the
 * CommonArea, the caption table and the menu date before running NEUSTART, and every DSGRUN or
 * U000 result is written to the caller's return code.
 */
#include "menu/screen/screen_routines.h"

#include <algorithm>
#include <string>

#include "platform/runtime/call.h"
#include "platform/runtime/console.h"
#include "platform/runtime/stop.h"
#include "records/cp850.h"

namespace menu {

namespace {

using records::copyField;
using records::DialogControlLayout;
namespace event = records::screen_event;
namespace action = records::screen_action;

// The help caption in cp850, six bytes, put at entry 10 of the caption table by the Fields
// constructor; setCaptions stops short of it.
constexpr auto kHelpCaption = records::cp850Field<6>(u8"Hilfe");

// Copies s into an N-byte array and pads it with blanks; longer input is cut to N bytes, so "PX01"
// fills padded<4> exactly and "PX01X" would lose its last byte.
template <std::size_t N>
std::array<std::uint8_t, N> padded(std::string_view s) {
  std::array<std::uint8_t, N> a;
  a.fill(' ');
  std::copy_n(s.begin(), std::min(N, s.size()), a.begin());
  return a;
}

// A number in four characters for the failure report: four digits, the last four of a larger one.
std::string fourDigits(std::uint64_t v) {
  // Each pass writes the lowest decimal digit, filling from the right, and divides by ten, four
  // passes in all: 300 gives "0300" and 12345 gives "2345".
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, v /= 10) s[static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
  return s;
}

}  // namespace

// The data block starts as dataSize blanks, the build layout's size. MenuDate starts as six '0'
// digits, so a menu shown before setMenuDate has a date of zeros.
ScreenRoutines::Fields::Fields(std::size_t dataSize) : DialogDataBlock(dataSize, ' ') {
  // The control block starts out binary zero: a procedure asked for before the set-up then finds
  // no screenset, which the screen run time reports.
  DialogControlBlock.bytes.fill(0);
  CaptionTable.fill(' ');
  copyField(CaptionTable, captionField(action::kHelp), kHelpCaption);
  MenuDate.fill('0');
}

// Keeps the caller's CommonArea view, pointers to the build's two layouts and a reference to the
// return code, all used by later calls. The program id and revision are blank-padded or cut to 4
// and 3 bytes.
ScreenRoutines::ScreenRoutines(records::Bytes commonArea, const records::BuildLayouts& build,
                               std::int32_t& returnCode, std::string_view programId,
                               std::string_view revision)
    : f_(build.dialogData->kSize),
      common_area_(commonArea),
      common_(build.commonArea),
      layout_(build.dialogData),
      return_code_(returnCode),
      program_id_(padded<4>(programId)),
      revision_(padded<3>(revision)) {}

// Zero fields are written before blank fields, so a field in both lists ends blank. Bytes in
// neither list keep what they held, which the tests check at byte 5.
void ScreenRoutines::InitDialogControl() {
  for (records::Field f : DialogControlLayout::kZero) records::fill(f_.DialogControlBlock, f, 0);
  for (records::Field f : DialogControlLayout::kBlank) records::fill(f_.DialogControlBlock, f, ' ');
}

// Blanks the whole block except the kept ranges, then overwrites the digit fields with '0' and
// EventField with binary zero, and copies the two screen presets from the CommonArea; the presets
// come last so the blanking cannot touch them.
void ScreenRoutines::InitDialogData() {
  const auto& L = *layout_;
  records::Bytes d = data();
  // Everything the screenset keeps is text: blanks, except the window values and the tail,
  // which keep what they hold.
  const records::Field kept1{883, 12};
  for (std::size_t i = 0; i < d.size(); ++i) {
    bool kept = (i >= kept1.offset && i < kept1.end()) ||
                (i >= L.KeptTail.offset && i < L.KeptTail.end());
    if (!kept) d[i] = ' ';
  }
  records::fill(d, L.MenuValueField, '0');
  records::fill(d, L.EventField, 0);
  records::fill(d, L.ClientField, '0');
  records::fill(d, L.MenuListCount, '0');
  records::fill(d, L.MenuListSelection, '0');
  records::fill(d, L.MenuListTop, '0');
  for (records::Field f : L.SpareDigits) records::fill(d, f, '0');
  const auto& C = *common_;
  copyField(d, L.Preset1Field, common_area_, C.ScreenPreset1);
  copyField(d, L.Preset2Field, common_area_, C.ScreenPreset2);  // its first four bytes
}

// Only prepares the control block: the 'N' command reaches DSGRUN with the next RunProcedure,
// which in the tests carries no procedure name.
void ScreenRoutines::StartScreenset() {
  records::setText(f_.DialogControlBlock, DialogControlLayout::DialogCommand, "N");
  SetScreenset();
}

// Writes the two big-endian constants and the screenset name, and copies the CommonArea header
// text into the window's header field so the screenset has it from its first call.
void ScreenRoutines::SetScreenset() {
  records::setBinaryBE(f_.DialogControlBlock, DialogControlLayout::BlockConstant, 76);
  records::setBinaryBE(f_.DialogControlBlock, DialogControlLayout::VersionConstant, 2);
  records::setText(f_.DialogControlBlock, DialogControlLayout::ScreensetName, "MPX01");
  copyField(data(), layout_->HeaderField, common_area_, common_->HeaderText);
}

// Calls DSGRUN directly rather than through CallDSGRUN. The return code is stored, but the error
// field is not tested, the procedure name and MessageText stay as they are, and no event is read
// or mapped.
void ScreenRoutines::QuitScreenset() {
  records::setText(f_.DialogControlBlock, DialogControlLayout::DialogCommand, "Q");
  auto r = platform::runtime::callProgram("DSGRUN", {f_.DialogControlBlock.data(), f_.DialogDataBlock.data()},
                                          platform::runtime::NotFound::Stop);
  return_code_ = r.returnCode;
}

// MessageText goes into BoxText before every call, whatever the procedure, so a message set for a
// box also reaches a procedure that is not a box.
void ScreenRoutines::RunProcedure() {
  copyField(data(), layout_->BoxText, f_.MessageText);
  CallDSGRUN();
}

void ScreenRoutines::CallDSGRUN() {
  auto r = platform::runtime::callProgram("DSGRUN", {f_.DialogControlBlock.data(), f_.DialogDataBlock.data()},
                                          platform::runtime::NotFound::Stop);
  // Stored before the error test, so stopRun below ends the run with DSGRUN's own value.
  return_code_ = r.returnCode;
  // Blanked after every call, failed or not, so a later call without setProcedure runs no
  // procedure.
  records::fill(f_.DialogControlBlock, DialogControlLayout::DialogProcedure, ' ');
  // A nonzero DialogError is fatal. The error number and both details go to the console as four
  // digits each, one character is read into MessageText's spare byte to wait for the user, and the
  // run stops.
  if (dialogError() != 0) {
    namespace rt = platform::runtime;
    rt::consoleShowText("Fehlernr. : " + fourDigits(dialogError()));
    rt::consoleNewLine();
    rt::consoleShowText("Details 1 : " +
                        fourDigits(records::binaryBE(f_.DialogControlBlock, DialogControlLayout::ErrorDetail1)));
    rt::consoleNewLine();
    rt::consoleShowText("Details 2 : " +
                        fourDigits(records::binaryBE(f_.DialogControlBlock, DialogControlLayout::ErrorDetail2)));
    rt::consoleNewLine();
    f_.MessageText.bytes[MessageTextLayout::Spare.offset] = rt::consoleReadChar();
    rt::stopRun(return_code_);
  }
  // Reached only on success: the message is blanked, then the event byte is read from the data
  // block and translated.
  clearMessage();
  f_.ActionCode = f_.DialogDataBlock[layout_->ScreenEvent.offset];
  MapKey();
}

// Events F1 to F10 use their own value as the key number, and Shift-F7 and Shift-F8 reuse keys 7
// and 8; the action is then the map byte for that key. Any other event stays as the action code.
// With a map of 21 to 30, event 54 (Shift-F8 in the tests) reads the eighth byte and gives 28.
void ScreenRoutines::MapKey() {
  int key = 0;
  if (f_.ActionCode >= event::kF1 && f_.ActionCode <= event::kF10)
    key = f_.ActionCode;
  else if (f_.ActionCode == event::kShiftF7)
    key = 7;
  else if (f_.ActionCode == event::kShiftF8)
    key = 8;
  else
    return;
  // key - 1 runs from 0 to 9, so only the map's first ten bytes are read; a map byte of 0 yields
  // action 0.
  f_.ActionCode = common_area_[common_->FunctionKeyMap.offset + static_cast<std::size_t>(key - 1)];
}

void ScreenRoutines::ShowBox() {
  RunProcedure();
  clearMessage();
}

// Each box routine only names its procedure before ShowBox, so the message must be set first and
// the answer read with boxAnswer afterwards.
void ScreenRoutines::BoxQuestion() {
  setProcedure("BOX-FRAGE");
  ShowBox();
}
void ScreenRoutines::BoxErrorOk() {
  setProcedure("BOX-FEHLER-OK");
  ShowBox();
}
void ScreenRoutines::BoxErrorRc() {
  setProcedure("BOX-FEHLER-RC");
  ShowBox();
}
void ScreenRoutines::BoxInformation() {
  setProcedure("BOX-INFO");
  ShowBox();
}
void ScreenRoutines::BoxWarning() {
  setProcedure("BOX-WARNUNG");
  ShowBox();
}
void ScreenRoutines::ReportError() { BoxErrorOk(); }

// NEUSTART runs with whatever the data block and MessageText hold, so a message set earlier shows
// in BoxText alongside the menu.
void ScreenRoutines::ShowMenu() {
  const auto& L = *layout_;
  const auto& C = *common_;
  records::Bytes d = data();
  // 1. Captions of F1 to F9 by the action each key gives; no caption for an action without one.
  for (std::size_t k = 1; k <= 9; ++k) {
    // A map byte in 1..kLastCaptioned selects that caption entry. For example, F1 mapped to 10
    // shows "Hilfe", while 0 or a code above the captioned range leaves six blanks; F10 gets no
    // caption here.
    std::uint8_t mapped = common_area_[C.FunctionKeyMap.offset + k - 1];
    records::Field to = L.fkeyCaption(k);
    if (mapped >= 1 && mapped <= action::kLastCaptioned)
      copyField(d, to, f_.CaptionTable, captionField(mapped));
    else
      records::fill(d, to, ' ');
  }
  // 2. Header fields.
  copyField(d, L.TypeField, common_area_, C.InstallationType);
  copyField(d, L.HeaderField, common_area_, C.HeaderText);
  {
    // The three digits of the packed client code, as its digit halves stand.
    std::uint8_t hi = common_area_[C.ClientCode.offset], lo = common_area_[C.ClientCode.offset + 1];
    // Only the first three nibbles are digits, and the low nibble of the second byte is ignored.
    // The bytes 0x04 0x2C give 0, 4 and 2, shown as "042"; a nibble above 9 shows as '?'.
    int digits3[3] = {hi >> 4, hi & 0x0F, lo >> 4};
    for (std::size_t i = 0; i < 3; ++i)
      d[L.ClientField.offset + i] =
          static_cast<std::uint8_t>(digits3[i] <= 9 ? '0' + digits3[i] : '?');
  }
  copyField(d, L.EntryTextField, common_area_, C.SelectedEntryText);
  copyField(d, L.RightField, common_area_, C.ProgramRight);
  // 3. The date as DD.MM.YY.
  const std::array<std::uint8_t, 8> date = {f_.MenuDate[4], f_.MenuDate[5], '.', f_.MenuDate[2],
                                            f_.MenuDate[3], '.', f_.MenuDate[0], f_.MenuDate[1]};
  // MenuDate bytes Y1 Y2 M1 M2 D1 D2 are reordered as D1 D2 . M1 M2 . Y1 Y2.
  copyField(d, L.DateField, date);
  // 4. The program's id and a blank.
  copyField(d, L.ProgramField, program_id_);
  // 5. "PX01 - 013": the id up to its first blank, " - ", the revision.
  std::string label;
  // Stops at the first blank, so the id "PX 1" gives the label "PX - 013"; the revision is
  // appended with its padding.
  for (std::uint8_t b : program_id_) {
    if (b == ' ') break;
    label += static_cast<char>(b);
  }
  label += " - ";
  label.append(revision_.begin(), revision_.end());
  records::setText(d, L.ProgramLabel, label);
  // 6. Title line: type, header number, "-", the version (16 characters; GRAVIL's first 3).
  std::string title = std::string(records::text(common_area_, C.InstallationType)) + " " +
                      std::string(records::text(common_area_, C.HeaderNumber)) + " - ";
  // The older build is recognised by layout identity, not by size. Its title shows three
  // characters of the version text, so "030016" shows as "030", while other builds show sixteen.
  std::size_t versionShown = layout_ == &records::kGravilDataLayout ? 3 : 16;
  title += std::string(records::text(common_area_, C.VersionText)).substr(0, versionShown) + " ";
  records::setText(d, L.TitleLine, title);
  // 7. and 8.
  setProcedure("NEUSTART");
  RunProcedure();
  clearMessage();
}

// U000 gets the CommonArea as its only parameter and is unloaded after each call; its result
// replaces the caller's return code.
void ScreenRoutines::CallHelp() {
  auto r = platform::runtime::callProgram("U000", {common_area_.data()},
                                          platform::runtime::NotFound::Stop);
  return_code_ = r.returnCode;
  platform::runtime::unloadProgram("U000");
}

void ScreenRoutines::setProcedure(std::string_view name) {
  records::setText(f_.DialogControlBlock, DialogControlLayout::DialogProcedure, name);
}

// The UTF-8 text is converted to cp850 bytes before it is stored, so characters such as ü reach
// the screen in cp850.
void ScreenRoutines::setMessageLine(std::u8string_view utf8) {
  setMessageLineCp850(
      records::toCp850(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size())));
}

void ScreenRoutines::setMessageLineCp850(std::string_view text) {
  records::setText(f_.MessageText, MessageTextLayout::MessageLine, text);
}

void ScreenRoutines::setMessageFile(std::string_view id) {
  records::setText(f_.MessageText, MessageTextLayout::MessageFile, id);
}

void ScreenRoutines::setMessageOperation(std::string_view op) {
  records::setText(f_.MessageText, MessageTextLayout::MessageOperation, op);
}

void ScreenRoutines::setMessageStatus(records::FileStatus status) {
  // The status goes as its two raw bytes ("9" and a binary code for a handler condition).
  f_.MessageText.bytes[MessageTextLayout::MessageStatus.offset] = status.first;
  f_.MessageText.bytes[MessageTextLayout::MessageStatus.offset + 1] = status.second;
}

// Replaces all 82 bytes at once, including the file, operation and status parts.
void ScreenRoutines::setMessage(const MessageTextRecord& message) { f_.MessageText = message; }

void ScreenRoutines::clearMessage() { f_.MessageText.bytes.fill(' '); }

// helpAt is 9 × 6 = 54, so a 54-byte input fills entries 1 to 9 and a longer one is cut at 54.
void ScreenRoutines::setCaptions(records::ConstBytes captions) {
  // Entry 10, the help caption, is never overwritten.
  std::size_t helpAt = captionField(action::kHelp).offset;
  copyField(f_.CaptionTable, {0, std::min(captions.size(), helpAt)}, captions);
}

// Stores the YYMMDD bytes as given; only ShowMenu reorders them.
void ScreenRoutines::setMenuDate(records::ConstBytes yymmdd) {
  copyField(f_.MenuDate, records::whole(f_.MenuDate), yymmdd);
}

std::uint8_t ScreenRoutines::boxAnswer() const { return f_.DialogDataBlock[layout_->BoxAnswer.offset]; }

// Read big-endian from the control block; CallDSGRUN treats any nonzero value as a failure.
std::uint16_t ScreenRoutines::dialogError() const {
  return static_cast<std::uint16_t>(records::binaryBE(f_.DialogControlBlock, DialogControlLayout::DialogError));
}

}  // namespace menu
