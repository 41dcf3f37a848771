// The shell's main line: start-up, the end, and the in-menu flag of the user record.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "menu/shell/shell.h"
#include "platform/runtime/call.h"
#include "platform/runtime/console.h"
#include "platform/runtime/services.h"
#include "platform/runtime/stop.h"
#include "records/cp850.h"

namespace menu::shell {

using namespace platform::files;
namespace rt = platform::runtime;

namespace {

constexpr std::string_view kApplicationLibraries[] = {"PA", "PB", "PD", "PE", "PH", "PL",
                                                      "PM", "PR", "PS", "PT", "PV", "PX",
                                                      "UP", "SO", "ST", "TB", "RC", "DS"};
constexpr std::string_view kRuntimeLibraries[] = {"COB32API", "CBLDWINS", "CBLINTS", "CBLPRNT",
                                                  "CBLRTSS",  "PAN2NT",   "DSGRUN",  "MFFH"};

// True when every byte of field f in rec is zero; IdentifyUser treats such an id like a blank one.
bool allZero(records::ConstBytes rec, records::Field f) {
  return std::all_of(rec.begin() + static_cast<std::ptrdiff_t>(f.offset),
                     rec.begin() + static_cast<std::ptrdiff_t>(f.end()),
                     [](std::uint8_t c) { return c == 0; });
}

}  // namespace

using records::copyField;

// screen_ gets a view of f_.CommonArea and a reference to f_.ReturnCode, so the screen routines
// read and write the shell's own fields; with no stopper given, a stop goes to the run time's
// stopRun.
Shell::Shell(const ShellBuild& build, Stopper stopper)
    : build_(build),
      f_(*build.layouts->commonArea),
      screen_(records::Bytes(f_.CommonArea), *build.layouts, f_.ReturnCode),
      stopper_(stopper ? std::move(stopper) : [](std::int64_t rc) { rt::stopRun(rc); }) {
  // When the run stops, whatever the way, the files that are still open are closed.
  stopHook_ = rt::atStop([this] { CancelExit(); });
}

// Removes the stop hook, so a stop after this shell is gone no longer reaches CancelExit through
// it.
Shell::~Shell() {
  rt::removeAtStop(stopHook_);
}

// The stopper gets the current return code; the abort is reached only by a stopper that returns.
void Shell::Stop() {
  stopper_(f_.ReturnCode);
  std::abort();  // a stopper must not return
}

bool Shell::isPrivileged() const {
  std::uint8_t level = f_.CommonArea[area().UserLevel.offset];
  return level == 'M' || level == 'H';
}

void Shell::setMessage(std::u8string_view line, std::string_view file, std::string_view op) {
  screen_.setMessageLine(line);
  if (!file.empty()) screen_.setMessageFile(file);
  if (!op.empty()) screen_.setMessageOperation(op);
}

void Shell::ReadCommandLine() {
  std::string line = rt::commandLine(f_.CommandLineText.size());
  records::setText(f_.CommandLineText, {0, f_.CommandLineText.size()}, line);
  // A blank line leaves UserId, CommandOption and ReturnCode as they were.
  if (records::isBlank(f_.CommandLineText)) return;
  // The first piece runs to the first blank, the second from there to the next blank.
  std::string_view text(reinterpret_cast<const char*>(f_.CommandLineText.data()), f_.CommandLineText.size());
  // The text is blank-padded to 20 bytes. Example: "ANNA X" gives "ANNA" and "X"; "ANNA  X" gives
  // an empty option, since the second piece ends at the very next blank; " ANNA" gives an empty
  // user and "ANNA" as option.
  auto firstEnd = text.find(' ');
  std::string_view first = text.substr(0, firstEnd);
  std::string_view second;
  if (firstEnd != std::string_view::npos) {
    std::string_view rest = text.substr(firstEnd + 1);
    second = rest.substr(0, rest.find(' '));
  }
  records::setText(common(), area().UserId, first);
  records::setText(common(), area().CommandOption, second);
  // The run time hands the command line over in the OEM code page already (each conversion's
  // result, 0, still becomes the return code).
  f_.ReturnCode = 0;
}

// The in-menu flag is set to 'J' before OpenMenuFiles, and a failed open goes to ShellEnd, which
// sets it back to 'N' and stops without returning, so MenuLoop runs only with the menu files open.
void Shell::ShellMain() {
  // CommonArea holds its initial image since construction.
  LoadLibraries();
  ConfigureInput();
  ReadCommandLine();
  IdentifyUser();
  if (!build_.profileAfterMenuFiles) LoadProfile();
  StartScreen();
  CheckVersion();
  f_.NewInMenuFlag = 'J';
  SetUserFlag();
  OpenMenuFiles();
  if (f_.OpenFailedFlag == 'J') ShellEnd();
  if (build_.profileAfterMenuFiles) LoadProfile();
  MenuLoop();
  ShellEnd();
}

void Shell::LoadLibraries() {
  // Their results are not looked at.
  for (auto name : kApplicationLibraries) rt::loadLibrary(name);
  for (auto name : kRuntimeLibraries) rt::loadLibrary(name);
}

void Shell::ConfigureInput() {
  const std::uint8_t mouseOn[] = {1};
  rt::configureKeys(64, mouseOn);
  const std::uint8_t escKey[] = {3, '2', 27, 1};
  rt::configureKeys(1, escKey);
}

// The follow-up list is blanked and the layout's version text put into CommonArea before the start
// program runs; UserId is read back after the call.
void Shell::IdentifyUser() {
  records::setText(f_.ProgramToCall, {0, f_.ProgramToCall.size()}, kStartProgram);
  records::fill(common(), area().FollowUpPrograms, ' ');
  records::setText(common(), area().VersionText, area().versionText);
  CallProgram();
  // Nobody identified: stop before anything else.
  if (records::isBlank(f_.CommonArea, area().UserId) || allZero(f_.CommonArea, area().UserId)) Stop();
}

// The first profile byte is set to 'L' before CallProfile; when the check value in CommonArea
// differs from the profile record's, PM3G is called with CommonArea.
void Shell::LoadProfile() {
  f_.ProfileRecord.bytes[0] = 'L';
  CallProfile();
  if (records::text(f_.CommonArea, area().ProfileCheckValue) !=
      records::text(f_.ProfileRecord, records::ProfileRecordLayout::ProfileCheckValue)) {
    auto r = rt::callProgram("PM3G", {f_.CommonArea.data()}, rt::NotFound::Stop);
    f_.ReturnCode = r.returnCode;
  }
}

void Shell::StartScreen() {
  screen_.InitDialogControl();
  screen_.InitDialogData();
  records::setText(screen_.data(), screen_.layout().fkeyCaption(3),
                   f_.CommonArea[area().UserLevel.offset] == 'N' ? "" : "Sperre");
  copyField(screen_.data(), screen_.layout().MenuValueField, f_.CommonArea, area().MenuValue);
  screen_.StartScreenset();
  screen_.RunProcedure();
}

void Shell::CheckVersion() {
  // The menu header through UX01L.
  records::setMenuKey(f_.MenuArea, 0, 0);
  auto r = rt::callProgram("UX01L", {f_.CommonArea.data(), f_.MenuArea.data()}, rt::NotFound::Stop);
  f_.ReturnCode = r.returnCode;
  // The whole version text against the stamp and blanks: another version updates the installation.
  std::string stamp(records::text(f_.MenuArea, records::MenuRecordLayout::VersionStamp));
  // Padding the stamp to VersionText's length lets a shorter stamp match a version text that has
  // blanks after it.
  stamp.resize(area().VersionText.length, ' ');
  if (records::text(f_.CommonArea, area().VersionText) == stamp) return;
  records::setText(f_.ProgramToCall, {0, f_.ProgramToCall.size()}, "PX00P");
  CallProgram();
  // In the gravil build PX07 runs only for an installation type other than "GRAVIL"; the tarmik
  // build calls it after every PX00P.
  if (!build_.updaterOnlyForOtherTypes ||
      !records::equals(f_.CommonArea, area().InstallationType, "GRAVIL")) {
    records::setText(f_.ProgramToCall, {0, f_.ProgramToCall.size()}, "PX07");
    CallProgram();
  }
}

// Closes and saves before clearing the in-menu flag, so the flag is reset even after a failed
// open; Stop does not return from here.
void Shell::ShellEnd() {
  CloseAndSave();
  f_.NewInMenuFlag = 'N';
  SetUserFlag();
  const std::uint8_t off[] = {0};
  rt::configureKeys(66, off);
  screen_.QuitScreenset();
  Stop();
}

// A failed open returns at once, and a failed read closes FX00 and returns, both without a
// message, so an unreachable user record keeps its old flag; only a failed rewrite shows the error
// box. The key is the client code and the code that U001 gives for the user id.
void Shell::SetUserFlag() {
  using U = records::UserRecordLayout;
  f_.FX00.FCBLockMode = LOCK_SHARED;
  if (!records::isOk(whileLocked(f_.FX00, "FX00 ", [this] { fileOp(FH_OPEN_I_O, f_.FX00); }))) return;
  copyField(f_.UserArea, U::ClientCode, f_.CommonArea, area().ClientCode);
  auto request = records::codeRequest('V', records::text(f_.CommonArea, area().UserId));
  {
    auto r = rt::callProgram("U001", {request.data()}, rt::NotFound::Stop);
    f_.ReturnCode = r.returnCode;
  }
  copyField(f_.UserArea, U::UserKey, request, records::CodeRequestLayout::Code);
  f_.FX00.FCBKeyId = 0;
  if (!records::isOk(whileLocked(f_.FX00, "FX00 ", [this] { fileOp(FH_READ_KEY, f_.FX00); }))) {
    fileOp(FH_CLOSE, f_.FX00);
    return;
  }
  f_.UserArea.bytes[U::InMenuFlag.offset] = f_.NewInMenuFlag;
  fileOp(FH_REWRITE, f_.FX00);
  if (!records::isOk(f_.FX00.FCBStatus)) {
    setMessage(u8"Fehler!", "FX00 ", "REWR");
    screen_.setMessageStatus(f_.FX00.FCBStatus);
    screen_.BoxErrorOk();
  }
  fileOp(FH_CLOSE, f_.FX00);
}

// An open mode of 0x80 or more counts as closed and is skipped; the return code is handed back as
// it stands.
int Shell::CancelExit() {
  for (FileControlBlock* f : {&f_.FT00, &f_.FX00, &f_.FX01, &f_.FX02})
    if (f->FCBOpenMode < 0x80) fileOp(FH_CLOSE, *f);
  return f_.ReturnCode;
}

}  // namespace menu::shell
