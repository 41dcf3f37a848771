// The shell's main line: start-up, the end, and the in-menu flag of the user record.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "menu/shell/shell.h"
#include "platform/files/keydef.h"
#include "platform/runtime/call.h"
#include "platform/runtime/console.h"
#include "platform/runtime/services.h"
#include "platform/runtime/stop.h"
#include "records/cp850.h"

namespace menu::shell {

using namespace platform::files;
namespace rt = platform::runtime;

namespace {

const std::uint8_t* keyBlock(const char* notation) {
  // One block per file, built once; they live as long as the program.
  static std::vector<std::vector<std::uint8_t>> blocks;
  blocks.push_back(buildKeyDefinitionBlock({*parseKeyNotation(notation)}));
  return blocks.back().data();
}

const std::uint8_t* kFT00Keys = nullptr;
const std::uint8_t* kFX00Keys = nullptr;
const std::uint8_t* kFX01Keys = nullptr;
const std::uint8_t* kFX02Keys = nullptr;

void initKeyBlocks() {
  if (kFT00Keys) return;
  kFT00Keys = keyBlock("0:5");
  kFX00Keys = keyBlock("0:12");
  kFX01Keys = keyBlock("0:6");
  kFX02Keys = keyBlock("0:17");
}

constexpr std::string_view kApplicationLibraries[] = {"PA", "PB", "PD", "PE", "PH", "PL",
                                                      "PM", "PR", "PS", "PT", "PV", "PX",
                                                      "UP", "SO", "ST", "TB", "RC", "DS"};
constexpr std::string_view kRuntimeLibraries[] = {"COB32API", "CBLDWINS", "CBLINTS", "CBLPRNT",
                                                  "CBLRTSS",  "PAN2NT",   "DSGRUN",  "MFFH"};

bool allZero(records::ConstBytes rec, records::Field f) {
  return std::all_of(rec.begin() + static_cast<std::ptrdiff_t>(f.offset),
                     rec.begin() + static_cast<std::ptrdiff_t>(f.end()),
                     [](std::uint8_t c) { return c == 0; });
}

}  // namespace

using records::copyField;

Shell::Shell(const ShellBuild& build)
    : CommonArea(records::initialCommonArea(*build.layouts->commonArea)),
      screen_(records::Bytes(CommonArea), *build.layouts, ReturnCode),
      build_(build) {
  initKeyBlocks();
  CommandLineText.fill(' ');
  ProgramToCall.fill(' ');
  LastCalledProgram.fill(' ');
  FT00 = indexedFile("FT00.DAT", SystemArea, kFT00Keys, ACCESS_DYNAMIC);
  FX00 = indexedFile("FX00.DAT", UserArea, kFX00Keys, ACCESS_RANDOM);
  FX01 = indexedFile("FX01.DAT", MenuArea, kFX01Keys, ACCESS_DYNAMIC);
  FX02 = indexedFile("FX02.DAT", RightsArea, kFX02Keys, ACCESS_DYNAMIC);
  records::setPacked(CurrentMenu, records::whole(CurrentMenu), 0);
  CurrentTitle.fill(' ');
  for (auto& level : MenuStack) {
    level.LevelMenu.fill('0');
    level.LevelTitle.fill('0');
    level.SavedPosition = 0;
  }
  for (auto& item : MenuTable) {
    item.ItemNumber.fill('0');
    item.ItemProgram.fill(' ');
    item.ItemType = ' ';
    item.ItemText.fill(' ');
  }
  StatusWork.fill(' ');
  LockBanner.fill(' ');
  stopper = [](std::int64_t rc) { rt::stopRun(rc); };
  // When the run stops, whatever the way, the files that are still open are closed.
  stopHook_ = rt::atStop([this] { CancelExit(); });
}

Shell::~Shell() {
  rt::removeAtStop(stopHook_);
}

void Shell::Stop() {
  stopper(ReturnCode);
  std::abort();  // a stopper must not return
}

bool Shell::isPrivileged() const {
  std::uint8_t level = CommonArea[area().UserLevel.offset];
  return level == 'M' || level == 'H';
}

void Shell::setMessage(std::u8string_view line, std::string_view file, std::string_view op) {
  screen_.setMessageLine(line);
  if (!file.empty()) screen_.setMessageFile(file);
  if (!op.empty()) screen_.setMessageOperation(op);
}

void Shell::ReadCommandLine() {
  std::string line = rt::commandLine(CommandLineText.size());
  records::setText(CommandLineText, {0, CommandLineText.size()}, line);
  if (records::isBlank(CommandLineText)) return;
  // The first piece runs to the first blank, the second from there to the next blank.
  std::string_view text(reinterpret_cast<const char*>(CommandLineText.data()), CommandLineText.size());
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
  ReturnCode = 0;
}

void Shell::ShellMain() {
  // CommonArea holds its initial image since construction.
  LoadLibraries();
  ConfigureInput();
  ReadCommandLine();
  IdentifyUser();
  if (!build_.profileAfterMenuFiles) LoadProfile();
  StartScreen();
  CheckVersion();
  NewInMenuFlag = 'J';
  SetUserFlag();
  OpenMenuFiles();
  if (OpenFailedFlag == 'J') ShellEnd();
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

void Shell::IdentifyUser() {
  records::setText(ProgramToCall, {0, ProgramToCall.size()}, kStartProgram);
  records::fill(common(), area().FollowUpPrograms, ' ');
  records::setText(common(), area().VersionText, area().versionText);
  CallProgram();
  // Nobody identified: stop before anything else.
  if (records::isBlank(CommonArea, area().UserId) || allZero(CommonArea, area().UserId)) Stop();
}

void Shell::LoadProfile() {
  ProfileRecord.bytes[0] = 'L';
  CallProfile();
  if (records::text(CommonArea, area().ProfileCheckValue) !=
      records::text(ProfileRecord, records::ProfileRecordLayout::ProfileCheckValue)) {
    auto r = rt::callProgram("PM3G", {CommonArea.data()}, rt::NotFound::Stop);
    ReturnCode = r.returnCode;
  }
}

void Shell::StartScreen() {
  screen_.InitDialogControl();
  screen_.InitDialogData();
  records::setText(screen_.data(), screen_.layout().fkeyCaption(3),
                   CommonArea[area().UserLevel.offset] == 'N' ? "" : "Sperre");
  copyField(screen_.data(), screen_.layout().MenuValueField, CommonArea, area().MenuValue);
  screen_.StartScreenset();
  screen_.RunProcedure();
}

void Shell::CheckVersion() {
  // The menu header through UX01L.
  records::setMenuKey(MenuArea, 0, 0);
  auto r = rt::callProgram("UX01L", {CommonArea.data(), MenuArea.data()}, rt::NotFound::Stop);
  ReturnCode = r.returnCode;
  // The whole version text against the stamp and blanks: another version updates the installation.
  std::string stamp(records::text(MenuArea, records::MenuRecordLayout::VersionStamp));
  stamp.resize(area().VersionText.length, ' ');
  if (records::text(CommonArea, area().VersionText) == stamp) return;
  records::setText(ProgramToCall, {0, ProgramToCall.size()}, "PX00P");
  CallProgram();
  if (!build_.updaterOnlyForOtherTypes ||
      !records::equals(CommonArea, area().InstallationType, "GRAVIL")) {
    records::setText(ProgramToCall, {0, ProgramToCall.size()}, "PX07");
    CallProgram();
  }
}

void Shell::ShellEnd() {
  CloseAndSave();
  NewInMenuFlag = 'N';
  SetUserFlag();
  const std::uint8_t off[] = {0};
  rt::configureKeys(66, off);
  screen_.QuitScreenset();
  Stop();
}

void Shell::SetUserFlag() {
  using U = records::UserRecordLayout;
  FX00.FCBLockMode = LOCK_SHARED;
  if (!records::isOk(whileLocked(FX00, "FX00 ", [this] { fileOp(FH_OPEN_I_O, FX00); }))) return;
  copyField(UserArea, U::ClientCode, CommonArea, area().ClientCode);
  auto request = records::codeRequest('V', records::text(CommonArea, area().UserId));
  {
    auto r = rt::callProgram("U001", {request.data()}, rt::NotFound::Stop);
    ReturnCode = r.returnCode;
  }
  copyField(UserArea, U::UserKey, request, records::CodeRequestLayout::Code);
  FX00.FCBKeyId = 0;
  if (!records::isOk(whileLocked(FX00, "FX00 ", [this] { fileOp(FH_READ_KEY, FX00); }))) {
    fileOp(FH_CLOSE, FX00);
    return;
  }
  UserArea.bytes[U::InMenuFlag.offset] = NewInMenuFlag;
  fileOp(FH_REWRITE, FX00);
  if (!records::isOk(FX00.FCBStatus)) {
    setMessage(u8"Fehler!", "FX00 ", "REWR");
    screen_.setMessageStatus(FX00.FCBStatus);
    screen_.BoxErrorOk();
  }
  fileOp(FH_CLOSE, FX00);
}

int Shell::CancelExit() {
  for (FileControlBlock* f : {&FT00, &FX00, &FX01, &FX02})
    if (f->FCBOpenMode < 0x80) fileOp(FH_CLOSE, *f);
  return ReturnCode;
}

}  // namespace menu::shell
