// Running a program of the suite by name, and the opening, closing and saving around it.
#include <algorithm>
#include <string>

#include "menu/shell/shell.h"
#include "platform/runtime/call.h"
#include "platform/runtime/console.h"
#include "platform/runtime/services.h"
#include "records/cp850.h"

namespace menu::shell {

using namespace platform::files;
namespace rt = platform::runtime;

namespace {

// The service programs unloaded after every called program, in this order.
constexpr std::string_view kCancelList[] = {
    "U001", "U002", "U003", "U004", "U005", "U006", "U007", "U009", "U010", "U012", "U014",
    "U018", "U025", "U026", "U027", "U028", "U039", "U041", "U070", "U200", "UPLZ", "UTAB"};

std::string_view view(const std::array<std::uint8_t, 10>& a) {
  return {reinterpret_cast<const char*>(a.data()), a.size()};
}

bool blank(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t c) { return c == ' '; });
}

}  // namespace

void Shell::CallProgram() {
  const auto& L = area();
  const auto& D = screen_.layout();
  auto at = [this](records::Field f) { return CommonArea.begin() + static_cast<std::ptrdiff_t>(f.offset); };
  rt::unloadProgram("U001");
  for (;;) {
    // Save the screen state for the called program.
    std::copy(screen_.DialogControlBlock.bytes.begin(), screen_.DialogControlBlock.bytes.end(),
              at(L.DialogControlCopy));
    records::fill(common(), L.CallWorkArea, ' ');
    std::copy_n(screen_.DialogDataBlock.begin() + static_cast<std::ptrdiff_t>(D.WindowValues.offset),
                8, at(L.ShellWindowData));
    records::setText(common(), L.CalledProgram, view(ProgramToCall));
    {
      auto r = rt::callProgram("UX10", {CommonArea.data()}, rt::NotFound::Stop);
      ReturnCode = r.returnCode;
      rt::unloadProgram("UX10");
    }
    auto r = rt::callProgram(view(ProgramToCall), {CommonArea.data()}, rt::NotFound::Detect);
    if (!r.found) {
      ReturnCode = 0;
      LoadFailed();
      return;
    }
    ReturnCode = r.returnCode;
    ReturnCode = rt::changeDirectory(records::ConstBytes(CommonArea).subspan(
        L.WorkDirectory.offset, L.WorkDirectory.length));
    // Put the screen state back.
    std::copy_n(at(L.DialogControlCopy), 400, screen_.DialogControlBlock.bytes.begin());
    std::copy_n(at(L.ShellWindowData), 8,
                screen_.DialogDataBlock.begin() + static_cast<std::ptrdiff_t>(D.WindowValues.offset));
    if (view(ProgramToCall) == "PX00      ") {
      // The start program stays loaded; the screenset is not up yet.
      ProgramToCall.fill(' ');
    } else {
      screen_.setProcedure("SETZEN-DESKTOP-WINDOW");
      screen_.RunProcedure();
    }
    if (!blank(ProgramToCall)) rt::unloadProgram(view(ProgramToCall));
    for (auto name : kCancelList) rt::unloadProgram(name);
    std::copy_n(ProgramToCall.begin(), 5, LastCalledProgram.begin());
    // The follow-up programs form a queue of two.
    auto first = records::Bytes(CommonArea).subspan(L.FollowUpProgram1.offset, 10);
    auto second = records::Bytes(CommonArea).subspan(L.FollowUpProgram2.offset, 10);
    if (!blank(second)) {
      std::copy(first.begin(), first.end(), ProgramToCall.begin());
      std::copy(second.begin(), second.end(), first.begin());
      std::fill(second.begin(), second.end(), ' ');
    } else if (!blank(first)) {
      std::copy(first.begin(), first.end(), ProgramToCall.begin());
      std::fill(first.begin(), first.end(), ' ');
    } else {
      return;
    }
  }
}

void Shell::LoadFailed() {
  if (view(ProgramToCall) == "PX00      ") {
    // Without the start program nobody identifies the user, and no screen is up yet to say so:
    // the shell reports it on the console and stops.
    rt::consoleShowText("Programm kann nicht geladen werden: PX00");
    rt::consoleNewLine();
    ReturnCode = rt::kExitProgramNotFound;
    Stop();
  }
  // The whole name follows the text (the five characters of the file field would cut it); its
  // bytes go as they are, the screen shows those that are not printable as placeholders.
  std::string line = records::toCp850("Programm kann nicht geladen werden. - ENTER ");
  line.append(view(ProgramToCall));
  records::setText(screen_.MessageText, MessageTextLayout::MessageLine, line);
  ProgramToCall.fill(' ');
  screen_.BoxErrorOk();
}

void Shell::OpenMenuFiles() {
  const auto& L = area();
  {
    constexpr auto title = records::cp850Field<40>(u8"                M e n ü");
    records::setText(common(), L.WindowTitle, title);
    constexpr auto entry = records::cp850Field<40>(u8"M e n ü");
    records::setText(common(), L.SelectedEntryText, entry);
  }
  records::setText(common(), L.CurrentProgram, "PX01");
  std::copy_n(CommonArea.begin() + static_cast<std::ptrdiff_t>(L.TodayDate.offset), 6,
              screen_.MenuDate.begin());
  struct Entry {
    FileControlBlock* fcb;
    const char* id;
  };
  for (Entry e : {Entry{&FT00, "FT00 "}, Entry{&FX01, "FX01 "}, Entry{&FX02, "FX02 "}}) {
    for (;;) {
      e.fcb->FCBLockMode = LOCK_SHARED;
      fileOp(FH_OPEN_INPUT, *e.fcb);
      if (records::isOk(e.fcb->FCBStatus)) break;
      records::setText(screen_.MessageText, MessageTextLayout::MessageFile, e.id);
      if (records::isLocked(e.fcb->FCBStatus)) {
        WaitLocked(e.fcb->FCBStatus);
        continue;
      }
      records::setText(screen_.MessageText, MessageTextLayout::MessageOperation, "OPEN");
      setMessageStatus(e.fcb->FCBStatus);
      records::setText(screen_.MessageText, MessageTextLayout::MessageLine, "Fehler");
      screen_.BoxErrorOk();
      OpenFailedFlag = 'J';
      return;
    }
  }
}

void Shell::CloseAndSave() {
  const auto& L = area();
  fileOp(FH_CLOSE, FT00);
  fileOp(FH_CLOSE, FX01);
  fileOp(FH_CLOSE, FX02);
  ProfileRecord.bytes[0] = 'L';
  CallProfile();
  // The first four characters of MenuValue as a signed number (sign in the fourth): negative
  // values are saved, positive ones only up to 3000.
  auto value = records::text(CommonArea, {L.MenuValue.offset, 4});
  bool negative = static_cast<std::uint8_t>(value[3]) > 0x3F;
  if (!negative && value > std::string_view("3000")) return;
  records::setText(ProfileRecord, records::ProfileRecordLayout::ProfileCheckValue,
                   records::text(CommonArea, L.ProfileCheckValue));
  records::setText(ProfileRecord, records::ProfileRecordLayout::MenuValue,
                   records::text(CommonArea, L.MenuValue));
  ProfileRecord.bytes[0] = 'S';
  CallProfile();
}

void Shell::WaitLocked(records::FileStatus status) {
  records::setText(screen_.MessageText, MessageTextLayout::MessageOperation, "OPEN");
  setMessageStatus(status);
  records::setText(screen_.MessageText, MessageTextLayout::MessageLine,
                   "Datei zur Zeit gesperrt - bitte warten! ");
  screen_.BoxErrorRc();
  if (screen_.boxAnswer() == 'C') Stop();
  records::fill(screen_.MessageText, {0, MessageTextLayout::kSize}, ' ');
}

void Shell::CallProfile() {
  const auto& L = area();
  using P = records::ProfileRecordLayout;
  records::setText(ProfileRecord, P::InstallationType, records::text(CommonArea, L.InstallationType));
  auto client = records::packed(CommonArea, L.ClientCode).value_or(0);
  records::setDigits(ProfileRecord, P::ClientCode, static_cast<std::uint64_t>(client < 0 ? -client : client));
  records::setText(ProfileRecord, P::Program, "PX01");
  records::setText(ProfileRecord, P::ProgramFiller, "");
  auto r = rt::callProgram("U009", {ProfileRecord.data()}, rt::NotFound::Stop);
  ReturnCode = r.returnCode;
  rt::unloadProgram("U009");
}

}  // namespace menu::shell
