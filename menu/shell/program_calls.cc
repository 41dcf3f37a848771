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

}  // namespace

using records::copyField;
using records::view;

bool Shell::callingStartProgram() const {
  return records::equals(f_.ProgramToCall, records::whole(f_.ProgramToCall), kStartProgram);
}

void Shell::CallProgram() {
  const auto& L = area();
  const auto& D = screen_.layout();
  rt::unloadProgram("U001");
  for (;;) {
    // Save the screen state for the called program.
    copyField(f_.CommonArea, L.DialogControlCopy, screen_.control());
    records::fill(common(), L.CallWorkArea, ' ');
    copyField(f_.CommonArea, L.ShellWindowData, screen_.data(), D.WindowValues);
    records::setText(common(), L.CalledProgram, view(f_.ProgramToCall));
    {
      auto r = rt::callProgram("UX10", {f_.CommonArea.data()}, rt::NotFound::Stop);
      f_.ReturnCode = r.returnCode;
      rt::unloadProgram("UX10");
    }
    auto r = rt::callProgram(view(f_.ProgramToCall), {f_.CommonArea.data()}, rt::NotFound::Detect);
    if (!r.found) {
      f_.ReturnCode = 0;
      LoadFailed();
      return;
    }
    f_.ReturnCode = rt::changeDirectory(records::ConstBytes(f_.CommonArea).subspan(
        L.WorkDirectory.offset, L.WorkDirectory.length));
    // Put the screen state back.
    copyField(screen_.control(), f_.CommonArea, L.DialogControlCopy);
    copyField(screen_.data(), D.WindowValues, f_.CommonArea, L.ShellWindowData);
    if (callingStartProgram()) {
      // The start program stays loaded; the screenset is not up yet.
      f_.ProgramToCall.fill(' ');
    } else {
      screen_.setProcedure("SETZEN-DESKTOP-WINDOW");
      screen_.RunProcedure();
    }
    if (!records::isBlank(f_.ProgramToCall)) rt::unloadProgram(view(f_.ProgramToCall));
    for (auto name : kCancelList) rt::unloadProgram(name);
    copyField(f_.LastCalledProgram, f_.ProgramToCall, {0, f_.LastCalledProgram.size()});
    // The follow-up programs form a queue of two.
    if (!records::isBlank(f_.CommonArea, L.FollowUpProgram2)) {
      copyField(f_.ProgramToCall, f_.CommonArea, L.FollowUpProgram1);
      copyField(f_.CommonArea, L.FollowUpProgram1, f_.CommonArea, L.FollowUpProgram2);
      records::fill(common(), L.FollowUpProgram2, ' ');
    } else if (!records::isBlank(f_.CommonArea, L.FollowUpProgram1)) {
      copyField(f_.ProgramToCall, f_.CommonArea, L.FollowUpProgram1);
      records::fill(common(), L.FollowUpProgram1, ' ');
    } else {
      return;
    }
  }
}

void Shell::LoadFailed() {
  if (callingStartProgram()) {
    // Without the start program nobody identifies the user, and no screen is up yet to say so:
    // the shell reports it on the console and stops.
    rt::consoleShowText("Programm kann nicht geladen werden: PX00");
    rt::consoleNewLine();
    f_.ReturnCode = rt::kExitProgramNotFound;
    Stop();
  }
  // The whole name follows the text (the five characters of the file field would cut it); its
  // bytes go as they are, the screen shows those that are not printable as placeholders.
  std::string line = records::toCp850("Programm kann nicht geladen werden. - ENTER ");
  line.append(view(f_.ProgramToCall));
  screen_.setMessageLineCp850(line);
  f_.ProgramToCall.fill(' ');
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
  screen_.setMenuDate(records::ConstBytes(f_.CommonArea).subspan(L.TodayDate.offset, L.TodayDate.length));
  struct Entry {
    FileControlBlock* fcb;
    const char* id;
  };
  for (Entry e : {Entry{&f_.FT00, "FT00 "}, Entry{&f_.FX01, "FX01 "}, Entry{&f_.FX02, "FX02 "}}) {
    auto status = whileLocked(*e.fcb, e.id, [&] {
      e.fcb->FCBLockMode = LOCK_SHARED;
      fileOp(FH_OPEN_INPUT, *e.fcb);
    });
    if (!records::isOk(status)) {
      screen_.setMessageFile(e.id);
      screen_.setMessageOperation("OPEN");
      screen_.setMessageStatus(e.fcb->FCBStatus);
      screen_.setMessageLineCp850("Fehler");
      screen_.BoxErrorOk();
      f_.OpenFailedFlag = 'J';
      return;
    }
  }
}

void Shell::CloseAndSave() {
  const auto& L = area();
  fileOp(FH_CLOSE, f_.FT00);
  fileOp(FH_CLOSE, f_.FX01);
  fileOp(FH_CLOSE, f_.FX02);
  f_.ProfileRecord.bytes[0] = 'L';
  CallProfile();
  // The first four characters of MenuValue as a signed number (sign in the fourth): negative
  // values are saved, positive ones only up to 3000.
  auto value = records::text(f_.CommonArea, {L.MenuValue.offset, 4});
  bool negative = static_cast<std::uint8_t>(value[3]) > 0x3F;
  if (!negative && value > std::string_view("3000")) return;
  records::setText(f_.ProfileRecord, records::ProfileRecordLayout::ProfileCheckValue,
                   records::text(f_.CommonArea, L.ProfileCheckValue));
  records::setText(f_.ProfileRecord, records::ProfileRecordLayout::MenuValue,
                   records::text(f_.CommonArea, L.MenuValue));
  f_.ProfileRecord.bytes[0] = 'S';
  CallProfile();
}

records::FileStatus Shell::whileLocked(FileControlBlock& fcb, std::string_view fileId,
                                      const std::function<void()>& attempt) {
  for (;;) {
    attempt();
    if (!records::isLocked(fcb.FCBStatus)) return fcb.FCBStatus;
    screen_.setMessageFile(fileId);
    WaitLocked(fcb.FCBStatus);
  }
}

void Shell::WaitLocked(records::FileStatus status) {
  screen_.setMessageOperation("OPEN");
  screen_.setMessageStatus(status);
  screen_.setMessageLineCp850("Datei zur Zeit gesperrt - bitte warten! ");
  screen_.BoxErrorRc();
  if (screen_.boxAnswer() == 'C') Stop();
  screen_.clearMessage();
}

void Shell::CallProfile() {
  const auto& L = area();
  using P = records::ProfileRecordLayout;
  records::setText(f_.ProfileRecord, P::InstallationType, records::text(f_.CommonArea, L.InstallationType));
  auto client = records::packed(f_.CommonArea, L.ClientCode).value_or(0);
  records::setDigits(f_.ProfileRecord, P::ClientCode, static_cast<std::uint64_t>(client < 0 ? -client : client));
  records::setText(f_.ProfileRecord, P::Program, "PX01");
  records::setText(f_.ProfileRecord, P::ProgramFiller, "");
  auto r = rt::callProgram("U009", {f_.ProfileRecord.data()}, rt::NotFound::Stop);
  f_.ReturnCode = r.returnCode;
  rt::unloadProgram("U009");
}

}  // namespace menu::shell
